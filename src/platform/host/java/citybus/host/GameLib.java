package citybus.host;

/**
 * The game's native library (libcitybus_jni), as a host activity drives it. Its natives are
 * registered by the library's JNI_OnLoad when {@link #load} loads it.
 *
 * <p>A game is made by {@link #create} and named by the handle it returns until {@link
 * #destroy}. Threads: {@link #frame} and {@link #state} belong to the host's game thread,
 * one call at a time; everything else may be called from any thread, also from inside a
 * host method that the game is calling. What is sent to the game ({@link #sendMessage},
 * {@link #pointer}, {@link #key}) waits in a bounded inbox and is applied on the game
 * thread at the start of its next frame, in the order it was sent; a call that finds the
 * inbox full, or is made with a handle already destroyed, returns false and sends nothing.
 */
public final class GameLib {
    /** Pointer phases, numbered as the phone's touch events number them. */
    public static final int DOWN = 0, UP = 1, MOVE = 2, CANCEL = 3;

    private GameLib() {}

    /** Loads the library from {@code path}, or by its name from java.library.path when null. */
    public static synchronized void load(String path) {
        if (path == null) {
            System.loadLibrary("citybus_jni");
        } else {
            System.load(new java.io.File(path).getAbsolutePath());
        }
    }

    /**
     * Makes a game that reads its scenes from {@code dataDir} and keeps the player's progress
     * in the store file {@code storePath} (":memory:" keeps nothing). The host activity the
     * game calls is {@link GamePlayer#currentActivity}, read now: set it first. With {@code
     * reviewMode} the game calls no host method and grants rewards at once. The first frame
     * loads the start scene. Throws IllegalStateException naming what failed.
     */
    public static native long create(String dataDir, String storePath, boolean reviewMode);

    /** Ends the game (after a frame in progress); a stale handle is ignored. */
    public static native void destroy(long handle);

    /**
     * Runs the game's fixed frames (1/60 s) that {@code seconds} of real time add up to, at
     * most 10, and returns how many ran: 0 while paused, -1 once the game has asked the app
     * to quit (the loop should end then).
     */
    public static native int frame(long handle, double seconds);

    /**
     * Calls operation {@code op} on the active object named {@code objectName}, with no
     * argument (null) or one String, Integer, Long, Float, Double or Boolean; as a script's
     * message step does. Any thread.
     */
    public static native boolean sendMessage(long handle, String objectName, String op, Object arg);

    /**
     * A touch at ({@code x}, {@code y}) surface pixels from the top left, in phase DOWN, MOVE,
     * UP or CANCEL. One pointer is followed at a time. Any thread.
     */
    public static native boolean pointer(long handle, int id, float x, float y, int phase);

    /** A key pressed for one frame, by name ("Escape" is the back key). Any thread. */
    public static native boolean key(long handle, String name);

    /** Stops game time until {@link #resume}; what is sent meanwhile waits. Any thread. */
    public static native void pause(long handle);

    public static native void resume(long handle);

    /** The surface the touches are measured on, in pixels (1280 x 720 until told). */
    public static native boolean resize(long handle, int width, int height);

    /**
     * One entry of the game's state as JSON text, on the game thread: "store", "scene",
     * "timeScale", "active:PATH", "text:PATH", "slider:PATH", or "widget:PATH" (where the
     * widget sits on the surface: {"rect": [x, y, w, h]}, and {"slider": [min, max]}).
     */
    public static native String state(long handle, String entry);

    /**
     * Reads a script file of the runner's format with the game's own reader, so that both
     * front-ends take exactly the same files, and returns its steps as the host plays them:
     * one array of strings a step, its kind first: {"frames", N} (seconds come as whole
     * frames of 1/60 s), {"click"|"press"|"release", PATH}, {"slider", PATH, VALUE}, {"key",
     * NAME}, {"message", OBJECT, OP, "none"|"bool"|"int"|"float"|"string", ARG}, {"until",
     * "active", PATH, FRAMES}, {"until", "text", PATH, FRAMES, EQUALS}, {"dump", ENTRY...},
     * {"host", "true"|"false"}. Throws IllegalArgumentException naming the bad step.
     */
    public static native String[][] script(String path);
}
