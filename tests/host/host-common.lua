-- Helpers shared by the host-test scripts run with ardour7-lua (loaded with dofile).
local M = {}

-- Ardour's headless engine: the Dummy backend needs no sound card.
function M.start_engine()
    local backend = AudioEngine:set_backend("None (Dummy)", "", "")
    assert(backend and not backend:isnil(), "the Dummy backend is missing")
end

function M.check(ok, message)
    if not ok then
        error("FAIL: " .. message, 2)
    end
    print("check: " .. message)
end

-- The parameters a host can set, by their displayed name.
function M.parameters_by_name(plugin)
    local byName = {}
    for i = 0, plugin:parameter_count() - 1 do
        if plugin:parameter_is_input(i) then
            byName[plugin:parameter_label(i)] = i
        end
    end
    return byName
end

-- The first Glimmerhorn insert of a route, or nil.
function M.find_insert(route)
    local i = 0
    while true do
        local proc = route:nth_plugin(i)
        if proc:isnil() then
            return nil
        end
        local insert = proc:to_insert()
        if not insert:isnil() and insert:plugin(0):name() == "Glimmerhorn" then
            return proc
        end
        i = i + 1
    end
end

-- "Name=value" arguments from index first on, as a list of {name, value}.
function M.name_values(first)
    local list = {}
    for i = first, #arg do
        local name, value = string.match(arg[i], "^(.-)=([-%d.]+)$")
        assert(name, "bad argument '" .. arg[i] .. "'")
        list[#list + 1] = { name = name, value = tonumber(value) }
    end
    return list
end

return M
