-- Creates a session with a stereo track holding Glimmerhorn, sets parameters through the host
-- and saves. Arguments: session folder, session name, "Parameter Name=plain value"...
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local h = dofile(here .. "host-common.lua")
local folder, name = arg[1], arg[2]
local settings = h.name_values(3)

h.start_engine()
assert(create_session(folder, name, 48000), "cannot create the session")

local track = Session:new_audio_track(2, 2, nil, 1, "Shifted", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, "Glimmerhorn", ARDOUR.PluginType.VST3, "")
h.check(not proc:isnil(), "Ardour instantiates Glimmerhorn")
h.check(track:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in fits a stereo track")

local plugin = proc:to_insert():plugin(0)
h.check(plugin:maker() == "Quorvane", "maker is Quorvane")
h.check(plugin:parameter_count() == 25, "25 parameters (" .. plugin:parameter_count() .. ")")
local byName = h.parameters_by_name(plugin)
for _, s in ipairs(settings) do
    local index = byName[s.name]
    h.check(index ~= nil, "parameter '" .. s.name .. "' exists")
    h.check(ARDOUR.LuaAPI.set_processor_param(proc, index, s.value),
        "host sets '" .. s.name .. "' to " .. s.value)
end

-- Parameter changes reach the processor with the next cycles; save after they ran.
h.check(ARDOUR.LuaAPI.wait_for_process_callback(8, 5000), "the engine runs the track")
print("info: latency " .. proc:signal_latency() .. " samples at " .. Session:nominal_sample_rate())
h.check(Session:save_state("", false, false, false, false, false) == 0, "session saved")
close_session()
