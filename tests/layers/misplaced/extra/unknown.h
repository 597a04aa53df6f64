// A folder the order does not name: the check must refuse it.
#pragma once
