-- Greyscale: replaces the colour of every pixel by its brightness, weighting
-- red, green and blue as the eye does (0.299, 0.587, 0.114). Alpha stays.
-- Grey images are already grey and are left alone.

local width, height, channels = GetImage()
if channels >= 3 then
  for y = 0, height - 1 do
    for x = 0, width - 1 do
      local r, g, b = GetPixel(x, y)
      local grey = math.floor(0.299 * r + 0.587 * g + 0.114 * b + 0.5)
      SetPixel(x, y, grey, grey, grey) -- the alpha sample, if any, is untouched
    end
    SetProgress((y + 1) * 100 / height)
  end
end
