-- Loads a saved session and compares Glimmerhorn's parameters with the expected values.
-- Arguments: session folder, session name, "Parameter Name=plain value"...
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local h = dofile(here .. "host-common.lua")
local folder, name = arg[1], arg[2]
local expected = h.name_values(3)

h.start_engine()
assert(load_session(folder, name), "cannot load the session")

local track = Session:route_by_name("Shifted")
h.check(not track:isnil(), "the track is back")
local proc = h.find_insert(track)
h.check(proc ~= nil, "Glimmerhorn is back on the track (found through the scanner cache)")
local plugin = proc:to_insert():plugin(0)
local byName = h.parameters_by_name(plugin)
local failures = 0
for _, e in ipairs(expected) do
    local got = ARDOUR.LuaAPI.get_processor_param(proc, byName[e.name], true)
    -- Continuous values pass through the normalised range in single precision.
    local ok = math.abs(got - e.value) <= 1e-3 * math.max(1, math.abs(e.value))
    print((ok and "check: " or "FAIL: ") .. string.format("'%s' = %.6g (expected %.6g)", e.name, got, e.value))
    if not ok then failures = failures + 1 end
end
local latency = proc:signal_latency()
local rate = Session:nominal_sample_rate()
print("info: latency " .. latency .. " samples at " .. rate)
close_session()
if failures > 0 then error("FAIL: " .. failures .. " parameter(s) not restored") end
