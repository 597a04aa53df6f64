// Error plumbing inside the module: the first error wins, and a refused suite unwinds to the entry point.
#pragma once

#include "pf_basic.h"

namespace spanlet {

// Thrown when the command cannot go on (a missing basic suite or a refused suite). The entry
// point turns it into its code; RAII guards release what was acquired on the way out.
struct HostError {
    PF_Err code;
};

// Keeps the first non-zero code of a command; later codes are dropped.
class FirstError {
public:
    void keep(PF_Err e) {
        if (err_ == PF_Err_NONE) err_ = e;
    }
    bool ok() const { return err_ == PF_Err_NONE; }
    PF_Err get() const { return err_; }

private:
    PF_Err err_ = PF_Err_NONE;
};

}  // namespace spanlet
