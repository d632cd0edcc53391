// summaries.cpp - the result records of the operations that add shapes and groups to a slide.
#include "shapes/summaries.h"

namespace velmora::shapes {

}  // namespace velmora::shapes
