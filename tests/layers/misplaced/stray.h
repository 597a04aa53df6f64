// A source file at the tree's top: the check must refuse it.
#pragma once
