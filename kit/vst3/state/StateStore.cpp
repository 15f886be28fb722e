/*
 * Keeps state texts in a sorted map whose keys come from declare(), which the constructor calls
 * for each state of the driver; set() only changes values.
 */
#include "kit/vst3/state/StateStore.h"

#include "kit/PluginDriver.h"

namespace kit::vst3 {

StateStore::StateStore(const kit::PluginDriver& driver)
{
    for (uint32_t i = 0; i < driver.getStateCount(); ++i) {
        const kit::State& state = driver.getState(i);
        declare(state.key, state.defaultValue);
    }
}

void StateStore::declare(const std::string& key, const std::string& value)
{
    // Declaring a key again replaces its value.
    values_[key] = value;
}

bool StateStore::set(const std::string& key, const std::string& value)
{
    const auto it = values_.find(key);
    if (it == values_.end())
        return false;
    it->second = value;
    return true;
}

bool StateStore::contains(std::string_view key) const
{
    return values_.find(key) != values_.end();
}

const std::string* StateStore::find(std::string_view key) const
{
    const auto it = values_.find(key);
    // Points at the stored text itself, so a later set() shows through it.
    return it == values_.end() ? nullptr : &it->second;
}

} // namespace kit::vst3
