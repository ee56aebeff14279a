// Generation-checked references to engine objects.
//
// Every scene object and component takes a slot in one process-wide table when it is
// made and frees it when it is destroyed; the slot's generation then moves on. A `Ref`
// keeps the slot index, the generation and the pointer, and hands out the pointer only
// while the generations still match, so a reference to a destroyed object reads as
// empty instead of dangling. The table is used from the main thread only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace cb {

struct ObjectId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 never names a live object
    friend constexpr bool operator==(ObjectId, ObjectId) = default;
};

// Raised when an empty or stale reference is dereferenced. The engine catches it
// around every callback and routine, logs it, and carries on with the frame.
class NullReference : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Object;

class ObjectTable {
  public:
    static ObjectId acquire(Object* object);
    static void release(ObjectId id);
    static bool alive(ObjectId id) {
        const auto& s = slots();
        return id.generation != 0 && id.index < s.size() && s[id.index].generation == id.generation;
    }
    static size_t liveCount();

  private:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
        uint32_t nextFree = 0;
    };
    // Inline, as every Ref::get() reads it; the table is made on first use, so objects
    // built during static initialisation find it.
    static std::vector<Slot>& slots() {
        // Slot 0 is never handed out so that index 0 with generation 0 stays "no object".
        static std::vector<Slot> table(1);
        return table;
    }
};

// Base of everything a Ref may point at.
class Object {
  public:
    Object() : id_(ObjectTable::acquire(this)) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { ObjectTable::release(id_); }
    ObjectId id() const { return id_; }

  private:
    ObjectId id_;
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : ptr_(object), id_(object ? object->id() : ObjectId{}) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    // The object, or nullptr when empty or destroyed.
    T* get() const { return ObjectTable::alive(id_) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &deref(); }
    T& operator*() const { return deref(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }

  private:
    T& deref() const {
        T* p = get();
        if (!p)
            throw NullReference("empty or destroyed reference dereferenced");
        return *p;
    }
    T* ptr_ = nullptr;
    ObjectId id_{};
};

}  // namespace cb
