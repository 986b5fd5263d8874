#include "model/objects/view.h"

// Out of line so that the type's identity lives in the library once and dynamic_cast
// works across the plug-in boundary.
CView::~CView() = default;
