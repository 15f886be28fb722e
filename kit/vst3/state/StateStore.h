// The binding's copy of the plug-in's states: key -> text value, ordered by the keys' byte
// order (the order the state chunk lists them in). Only declared keys are ever stored.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kit {
class PluginDriver;
}

namespace kit::vst3 {

class StateStore {
  public:
    StateStore() = default;
    // Filled with the declared states' defaults.
    explicit StateStore(const kit::PluginDriver& driver);

    // Adds a key with its value (used for declarations).
    void declare(const std::string& key, const std::string& value);
    // Stores a value under a declared key; an undeclared key is ignored and gives false.
    bool set(const std::string& key, const std::string& value);

    bool contains(std::string_view key) const;
    // nullptr for an undeclared key.
    const std::string* find(std::string_view key) const;
    const std::map<std::string, std::string, std::less<>>& entries() const { return values_; }

  private:
    std::map<std::string, std::string, std::less<>> values_;
};

} // namespace kit::vst3
