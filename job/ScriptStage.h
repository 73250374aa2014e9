#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/BackgroundComposite.h"
#include "job/ConversionOutcome.h"

class CImage;
class CLua;

// Runs `scripts` (names inside the "scripts" folder of the working directory)
// in list order on `working`, in `lua`'s state, with the script functions
// registered afresh. Each script runs once as a whole chunk and changes the
// working image in place; a script that cannot be read, does not compile or
// raises an error is skipped, its message added to `outcome.messages`, and
// whatever it changed before the error stays.
//
// Returns true when some script called Save: the numbered files replace the
// normal output. Those that were written are added to `outcome.writtenFiles`;
// when none was, `outcome.failureReason` says why.
// Save writes in `quality` and lays transparency on `background` as the
// normal output does.
bool RunScriptStage(CLua& lua, CImage& working, const std::vector<std::string>& scripts,
                    const std::string& outputName, std::int32_t quality,
                    const std::optional<BackgroundColour>& background, ConversionOutcome& outcome);
