-- 90 % GET /api/wifi/info, 10 % POST /api/wifi/mutate (each change with its own op_uuid).
local compteur = 0
local fil = 0
local jeton = os.getenv("JETON_BANC") or ""

function setup(thread)
  fil = fil + 1
  thread:set("id_fil", fil)
end

function request()
  compteur = compteur + 1
  if compteur % 10 == 0 then
    local corps = string.format(
      '{"type":"upsert","table":"caisse","op_uuid":"banc-%d-%d","record":{"id":"r-%d","libelle":"banc"}}',
      id_fil or 0, compteur, compteur % 50)
    return wrk.format("POST", "/api/wifi/mutate",
      { ["Authorization"] = "Bearer " .. jeton, ["Content-Type"] = "application/json", ["Connection"] = "close" }, corps)
  end
  return wrk.format("GET", "/api/wifi/info", { ["Connection"] = "close" })
end
