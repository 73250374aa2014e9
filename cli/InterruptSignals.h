#pragma once

// SIGINT, SIGTERM and SIGHUP during a batch. The first one asks the batch to
// stop: no new file starts, the files in flight are not put in place and
// their temporary files go, what was already put in place stays. A second
// one removes the temporary files in flight and ends the process at once
// with status 128 + its number.
void InstallInterruptHandlers();

// The first of those signals that came, or 0.
int ReceivedInterruptSignal();
