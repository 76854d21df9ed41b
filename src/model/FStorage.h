// The object tree: every model object has an owner; a container owns its children in order and frees
// them last first. Objects are made with Create<T> and released with Free, which run the two steps
// (AfterConstruction, BeforeDestruction) around the constructor and destructor.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zorvat {

class TFContainer;

// Root of every object that may own model objects (model objects, channel views, modules).
class TObject {
public:
    virtual ~TObject() = default;
    // Not a dynamic_cast: this is asked while an owner is still being constructed.
    virtual TFContainer* AsContainer() { return nullptr; }
};

class TFObject : public TObject {
public:
    explicit TFObject(TObject* owner) : Owner(owner) {}
    TFObject(const TFObject&) = delete;
    TFObject& operator=(const TFObject&) = delete;

    TObject* GetOwner() const { return Owner; }

    // Hook run once the constructor chain is complete, before the object joins its owner.
    virtual void Init() {}
    // Joins the owner's list when the owner is a container.
    virtual void AfterConstruction();
    // Withdraws from the owner's list; containers free their children first.
    virtual void BeforeDestruction();

protected:
    TObject* const Owner;
};

class TFContainer : public TFObject {
public:
    explicit TFContainer(TObject* owner) : TFObject(owner) {}

    TFContainer* AsContainer() override { return this; }

    virtual void BeforeAdd(TFObject* child) { (void)child; }
    virtual void Add(TFObject* child);
    virtual void Remove(TFObject* child);
    virtual void Clear();

    std::int32_t GetCount() const { return static_cast<std::int32_t>(Items.size()); }
    // No range check: callers keep i within 0 .. GetCount() - 1.
    TFObject* GetItem(std::int32_t i) const { return Items[static_cast<std::size_t>(i)]; }
    template <class T> T* GetItemAs(std::int32_t i) const { return static_cast<T*>(GetItem(i)); }

    void BeforeDestruction() override;

protected:
    std::vector<TFObject*> Items;

private:
    bool clearing_ = false;
};

template <class T, class... Args> T* Create(TObject* owner, Args&&... args) {
    std::unique_ptr<T> obj(new T(owner, std::forward<Args>(args)...));
    obj->Init();
    obj->AfterConstruction();
    return obj.release();
}

inline void Free(TFObject* obj) {
    if (obj == nullptr)
        return;
    obj->BeforeDestruction();
    delete obj;
}

template <class T> void FreeAndNil(T*& obj) {
    T* p = obj;
    obj = nullptr;
    Free(p);
}

// Owns an object of the tree that no container owns (a channel's range, a trace list).
struct FreeDeleter {
    void operator()(TFObject* obj) const { Free(obj); }
};
template <class T> using Owned = std::unique_ptr<T, FreeDeleter>;

template <class T, class... Args> Owned<T> CreateOwned(TObject* owner, Args&&... args) {
    return Owned<T>(Create<T>(owner, std::forward<Args>(args)...));
}

} // namespace zorvat
