// engine_package.cpp - the package as a whole: its parts.
#include "engine.h"
#include "objects.h"
#include "package/inspect.h"

namespace velmora::engine {
namespace {

constexpr FunctionRow kRows[] = {
    {"inspect", "path", [](const Args& a) { return native::object_result(package::inspect_package(a.text(0))); }},
};

const EngineGroup group("package", &add_rows<kRows, std::size(kRows)>);

}  // namespace
}  // namespace velmora::engine
