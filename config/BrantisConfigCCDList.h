// TCCDList: the owning list of CCD definitions, found by trimmed, case-blind name.
#pragma once

#include "BrantisConfigCCD.h"

#include <memory>
#include <vector>

class TCCDList : public TCCDListInterface {
public:
    // Raises std::out_of_range "List index out of bounds (%d)" for a bad index.
    TCCDInterface *GetItem(int32_t index) override;
    int32_t GetCount() const override;
    // The index of the CCD of that name, appending a new blank one when there is none.
    int32_t Add(const std::string &name) override;
    void Delete(const std::string &name) override;
    void Clear() override;
    int32_t IndexOf(const std::string &name) const override;

private:
    std::vector<std::unique_ptr<TCCD>> Items;
};
