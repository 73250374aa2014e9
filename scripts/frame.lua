-- Frame: draws a one-pixel black border around the picture. In images with
-- alpha the border is also made opaque.

local width, height, channels = GetImage()
-- Black for each kind of image: grey, grey+alpha, RGB, RGBA.
local black = ({ { 0 }, { 0, 255 }, { 0, 0, 0 }, { 0, 0, 0, 255 } })[channels]

local function paint(x, y)
  SetPixel(x, y, unpack(black))
end

for x = 0, width - 1 do
  paint(x, 0)          -- row 0 is the bottom row
  paint(x, height - 1) -- the top row
end
for y = 0, height - 1 do
  paint(0, y)
  paint(width - 1, y)
end
