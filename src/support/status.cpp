// hostFailure: out of line so that a debugger can stop at every failure the module sees.
#include "support/status.h"

namespace spanlet {

[[gnu::noinline]] Status hostFailure(PF_Err code) {
    return Status{code};
}

}  // namespace spanlet
