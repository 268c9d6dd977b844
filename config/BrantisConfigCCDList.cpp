// TCCDList: insertion-ordered CCD definitions owned by the list.
#include "BrantisConfigCCDList.h"

#include "BrantisConfigUtils.h"

#include <stdexcept>

// The pointer stays valid when Add grows the vector, because only the unique_ptrs move and not the
// CCDs. Delete of that CCD or Clear ends it.
TCCDInterface *TCCDList::GetItem(int32_t index) {
    if (index < 0 || index >= GetCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return Items[static_cast<size_t>(index)].get();
}

int32_t TCCDList::GetCount() const {
    return static_cast<int32_t>(Items.size());
}

// The result does not tell a new CCD from an existing one, so CreateCCD calls IndexOf first.
int32_t TCCDList::Add(const std::string &name) {
    int32_t found = IndexOf(name);
    if (found >= 0)
        return found;
    auto ccd = std::make_unique<TCCD>();
    ccd->SetName(name);
    Items.push_back(std::move(ccd)); // on failure the unique_ptr still destroys the CCD
    return GetCount() - 1;
}

// An unknown name is ignored. Later CCDs move down one index, so indices held elsewhere go stale.
void TCCDList::Delete(const std::string &name) {
    int32_t found = IndexOf(name);
    if (found >= 0)
        Items.erase(Items.begin() + found);
}

void TCCDList::Clear() {
    Items.clear();
}

int32_t TCCDList::IndexOf(const std::string &name) const {
    const std::string wanted = TrimBlanks(name);
    for (size_t i = 0; i < Items.size(); ++i)
        if (SameTextIgnoringCase(Items[i]->GetName(), wanted))
            return static_cast<int32_t>(i);
    return -1;
}
