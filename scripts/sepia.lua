-- Sepia: the warm brown of old photographs. Each new sample mixes the old
-- red, green and blue; results above 255 are cut to 255, because SetPixel
-- would otherwise keep only the low 8 bits. Alpha stays; grey images are
-- left alone.

local width, height, channels = GetImage()

local function mix(r, g, b, red, green, blue)
  return math.min(255, math.floor(red * r + green * g + blue * b + 0.5))
end

if channels >= 3 then
  for y = 0, height - 1 do
    for x = 0, width - 1 do
      local r, g, b = GetPixel(x, y)
      SetPixel(x, y,
               mix(r, g, b, 0.393, 0.769, 0.189),
               mix(r, g, b, 0.349, 0.686, 0.168),
               mix(r, g, b, 0.272, 0.534, 0.131))
    end
    SetProgress((y + 1) * 100 / height)
  end
end
