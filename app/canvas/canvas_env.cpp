#include "app/canvas/canvas_env.h"

// Hands out the single CanvasEnvironment, created empty on the first call.
CanvasEnvironment& CanvasEnv() {
    static CanvasEnvironment env;
    return env;
}
