// The focused interface element: the object of the widget last clicked, pressed or dragged
// by the player. Held as a generation-checked reference, so a destroyed object reads as
// none. One focus per process (the main thread's).
#pragma once

namespace cb {

class SceneObject;

class UiFocus {
  public:
    static SceneObject* current();
    static void setCurrent(SceneObject* object);
    static void clear() { setCurrent(nullptr); }
};

}  // namespace cb
