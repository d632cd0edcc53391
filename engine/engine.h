// engine.h - the velmora._engine extension module: the routines of the velmora
// package beyond velmora_native's catalogue, on the same frame (native/frame.h)
// and the same core. Each engine_*.cpp file defines one registration group
// and registers it with a static EngineGroup object.
#pragma once

#include "frame.h"

namespace velmora::engine {

using native::Args;
using native::FunctionRow;
using native::Outcome;

/// Registers a group of functions while the module's shared object loads;
/// the module adds every registered group when it is imported.
class EngineGroup {
 public:
  EngineGroup(const char* name, int (*add)(PyObject* module));
};

/// Adds the rows of one group to `module`, each under its name; their calls
/// read parts as the engine does (UTF-16 parts included, native::Module).
template <const FunctionRow* Rows, size_t N>
int add_rows(PyObject* module) {
  return PyModule_AddFunctions(module, native::method_table<Rows, N, native::Module::Engine>());
}

}  // namespace velmora::engine
