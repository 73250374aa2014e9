-- Invert: a photographic negative. Every colour sample v becomes 255 - v;
-- the alpha sample (the last one of grey+alpha and RGBA images) stays, so
-- transparent areas stay transparent.

local width, height, channels = GetImage()
local colourSamples = (channels == 2 or channels == 4) and channels - 1 or channels

for y = 0, height - 1 do
  for x = 0, width - 1 do
    local samples = { GetPixel(x, y) }
    for k = 1, colourSamples do
      samples[k] = 255 - samples[k]
    end
    SetPixel(x, y, unpack(samples))
  end
  SetProgress((y + 1) * 100 / height)
end
