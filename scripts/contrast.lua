-- Contrast: an S-shaped tone curve that darkens the shadows and brightens the
-- highlights while black, mid grey and white stay where they are.
--
-- SetCurve takes one node per six numbers: the node's x, y, then its
-- outgoing handle's x, y, then its incoming handle's x, y. Here the curve
-- runs from (0, 0) to (255, 255); the first node's handle stays low at 0 and
-- the last node's handle high at 255, which bends the line into an S. Only
-- the heights (y) shape the table: entry i is the curve's height at i / 255
-- of the way along it. GetCurve(i) then reads entry i (0 to 255).

SetCurve(0, 0,   85, 0,      0, 0,
         255, 255, 0, 0,   170, 255)

local curve = {}
for i = 0, 255 do
  curve[i] = GetCurve(i)
end

local width, height, channels = GetImage()
local colourSamples = (channels == 2 or channels == 4) and channels - 1 or channels

for y = 0, height - 1 do
  for x = 0, width - 1 do
    local samples = { GetPixel(x, y) }
    for k = 1, colourSamples do
      samples[k] = curve[samples[k]]
    end
    SetPixel(x, y, unpack(samples))
  end
  SetProgress((y + 1) * 100 / height)
end
