-- Variants: saves a lighter and a darker version of each image, as
-- "0001 - <name>" and "0002 - <name>". Because this script calls Save, the
-- normal output file is not written.
--
-- Save writes the image as it is now and then puts back the picture as it
-- was when the script started, so each variant starts from the original.

local width, height, channels = GetImage()
local colourSamples = (channels == 2 or channels == 4) and channels - 1 or channels

local function brighten(amount)
  for y = 0, height - 1 do
    for x = 0, width - 1 do
      local samples = { GetPixel(x, y) }
      for k = 1, colourSamples do
        samples[k] = math.max(0, math.min(255, samples[k] + amount))
      end
      SetPixel(x, y, unpack(samples))
    end
  end
end

brighten(40)
Save()
SetProgress(50)

brighten(-40)
Save()
SetProgress(100)
