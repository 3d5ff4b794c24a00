-- The reference mix on nginx: 90 % the info-sized file, 10 % a POST answered with a small file.
local compteur = 0
function request()
  compteur = compteur + 1
  if compteur % 10 == 0 then
    return wrk.format("GET", "/mutate.json", { ["Connection"] = "close" })
  end
  return wrk.format("GET", "/info.json", { ["Connection"] = "close" })
end
