#include "model/FStorage.h"

#include <algorithm>

namespace zorvat {

void TFObject::AfterConstruction() {
    if (Owner != nullptr) {
        if (TFContainer* container = Owner->AsContainer())
            container->Add(this);
    }
}

void TFObject::BeforeDestruction() {
    if (Owner != nullptr) {
        if (TFContainer* container = Owner->AsContainer())
            container->Remove(this);
    }
}

void TFContainer::Add(TFObject* child) {
    BeforeAdd(child);
    Items.push_back(child);
}

void TFContainer::Remove(TFObject* child) {
    // While Clear runs, the child leaving is the last entry: no search, so clearing stays linear.
    if (clearing_ && !Items.empty() && Items.back() == child) {
        Items.pop_back();
        return;
    }
    auto it = std::find(Items.begin(), Items.end(), child);
    if (it != Items.end())
        Items.erase(it);
}

void TFContainer::Clear() {
    // Each freed child removes itself, and it is always the last entry at that moment.
    clearing_ = true;
    for (std::size_t i = Items.size(); i-- > 0;) {
        if (i < Items.size() && Items[i] != nullptr)
            Free(Items[i]);
    }
    Items.clear();
    clearing_ = false;
}

void TFContainer::BeforeDestruction() {
    Clear();
    TFObject::BeforeDestruction();
}

} // namespace zorvat
