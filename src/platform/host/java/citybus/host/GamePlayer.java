package citybus.host;

/** The app's player class: holds the activity the game's native side talks to. */
public final class GamePlayer {
    /** The activity in front; the native side reads it on every host call. */
    public static HostActivity currentActivity;

    private GamePlayer() {}
}
