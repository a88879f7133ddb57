#pragma once
// The application's state store: at most one value per type, shared between
// the main thread and the async runtime's workers. The first value stored
// for a type stays; later ones are dropped.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace zkv::shell {

class StateStore {
public:
    // Stores the value unless one of this type is already there.
    // Returns true when it was stored, false when it was dropped.
    template <class T>
    bool manage(T value) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
        if (inserted) it->second = std::make_shared<T>(std::move(value));
        return inserted;
    }

    // Constructs the value in place unless one of this type is already there.
    template <class T, class... Args>
    bool emplace(Args&&... args) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
        if (inserted) it->second = std::make_shared<T>(std::forward<Args>(args)...);
        return inserted;
    }

    // The stored value of this type, or null.
    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        if (it == values_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // Drops every value (the shell's clean-up at exit).
    void clear() {
        std::unordered_map<std::type_index, std::shared_ptr<void>> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(values_);
        }
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace zkv::shell
