package citybus.host;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The host activity on the desktop JVM: what a phone's activity does around the game,
 * without a screen. It loads the game's library, runs the game loop on a thread of its own
 * ("game"), answers the game's six host methods, and plays a rewarded video as an ad
 * provider would: the answer comes on another thread ("ad") after a delay, as a message to
 * the screen that asked, with the video type's reward operation, or with its no-reward
 * operation when no video is available. The back key's "exit" ends the loop.
 *
 * <p>Its inputs can come from a script file of the runner's format: clicks become touches
 * at the widget's centre, keys and messages go through the same natives a phone would use.
 * Everything it sees is printed as JSON lines on standard output (host calls, videos,
 * dumps, the end); the game's own log goes to standard error.
 *
 * <pre>java -Djava.library.path=build/debug -cp build/debug/src/platform/host/jni/citybus-host.jar \
 *     citybus.host.DesktopActivity --data data --script my-script.json</pre>
 */
public class DesktopActivity extends HostActivity {
    static final String USAGE =
            "usage: java -cp citybus-host.jar citybus.host.DesktopActivity [options]\n"
                    + "\n"
                    + "Runs the game from its native library, as a phone's host activity would, and\n"
                    + "prints what the host sees as JSON lines.\n"
                    + "\n"
                    + "options:\n"
                    + "  --lib FILE        the game's library (default: libcitybus_jni.so from\n"
                    + "                    java.library.path)\n"
                    + "  --data DIR        the game's data folder (default: data)\n"
                    + "  --store FILE      the settings store file (default: $CITYBUS_STORE, else\n"
                    + "                    the user's data folder)\n"
                    + "  --script FILE     scripted input, in the runner's script format; the run\n"
                    + "                    ends after it unless --seconds says more\n"
                    + "  --seconds S       real seconds to run after the script (default: until\n"
                    + "                    the game's exit without a script, none after one)\n"
                    + "  --video-ms N      how long a rewarded video plays before its answer\n"
                    + "                    (default: 500)\n"
                    + "  --no-videos       answer every video with its no-reward operation\n"
                    + "  --review-mode     the game calls no host method and rewards at once\n"
                    + "  --help            this text\n"
                    + "\n"
                    + "exit status: 0 success, 1 a failure during the run, 2 bad options or a bad\n"
                    + "script\n";

    /** Where the end of a video of a type goes: the screen object and its two operations. */
    static final class VideoOutcome {
        final String type, object, reward, noReward;

        VideoOutcome(String type, String object, String reward, String noReward) {
            this.type = type;
            this.object = object;
            this.reward = reward;
            this.noReward = noReward;
        }
    }

    /** The game's video types, sent to the objects that carry the screens that ask. */
    static final VideoOutcome[] OUTCOMES = {
        new VideoOutcome("coin", "Shop", "GetCashReward", "NoCashRewardForUser"),
        new VideoOutcome("unlockLevel", "LevelMenu", "GetReward", "NoRewardForUser"),
    };

    /** The run's settings, from the command line. */
    public static final class Options {
        public String lib;
        public String data = "data";
        public String store = "";
        public String script;
        public double seconds = -1;
        public long videoMillis = 500;
        public boolean videos = true;
        public boolean reviewMode;
        public boolean help;

        /** Throws IllegalArgumentException for what it cannot take. */
        public static Options parse(String[] args) {
            Options o = new Options();
            for (int i = 0; i < args.length; ++i) {
                String a = args[i];
                switch (a) {
                    case "--lib": o.lib = value(args, ++i, a); break;
                    case "--data": o.data = value(args, ++i, a); break;
                    case "--store": o.store = value(args, ++i, a); break;
                    case "--script": o.script = value(args, ++i, a); break;
                    case "--seconds": o.seconds = number(value(args, ++i, a), a, 1e6); break;
                    case "--video-ms": o.videoMillis = (long) number(value(args, ++i, a), a, 3.6e6); break;
                    case "--no-videos": o.videos = false; break;
                    case "--review-mode": o.reviewMode = true; break;
                    case "--help": o.help = true; break;
                    default: throw new IllegalArgumentException("unknown option " + a);
                }
            }
            return o;
        }

        private static String value(String[] args, int i, String option) {
            if (i >= args.length) {
                throw new IllegalArgumentException(option + " needs a value");
            }
            return args[i];
        }

        private static double number(String text, String option, double max) {
            try {
                double v = Double.parseDouble(text);
                if (v >= 0 && v <= max) {
                    return v;
                }
            } catch (NumberFormatException e) {
                // reported below
            }
            throw new IllegalArgumentException(option + " takes a number from 0 to " + (long) max);
        }
    }

    static final double FRAME_SECONDS = 1.0 / 60;

    private final Options options;
    private final ScheduledExecutorService adThread =
            Executors.newSingleThreadScheduledExecutor(
                    r -> {
                        Thread t = new Thread(r, "ad");
                        t.setDaemon(true);
                        return t;
                    });
    private final CountDownLatch ended = new CountDownLatch(1);
    private final CountDownLatch scriptDone = new CountDownLatch(1);
    private volatile boolean running = true;
    private volatile boolean failing;
    private volatile long handle;
    private volatile int status;
    private long frames;
    private Thread gameThread;

    public DesktopActivity(Options options) {
        this.options = options;
    }

    // --- the six host methods, called by the game on its thread ---

    @Override
    public void ShowAD() {
        heard("ShowAD", null);
        super.ShowAD();
    }

    @Override
    public void ShowADChangePage() {
        heard("ShowADChangePage", null);
        super.ShowADChangePage();
    }

    @Override
    public void showVideo(String type) {
        heard("showVideo", type);
        super.showVideo(type);
        for (VideoOutcome outcome : OUTCOMES) {
            if (outcome.type.equals(type)) {
                final boolean watched = options.videos;
                adThread.schedule(() -> answer(outcome, watched), options.videoMillis,
                        TimeUnit.MILLISECONDS);
            }
        }
    }

    @Override
    public void moregame() {
        heard("moregame", null);
        super.moregame();
    }

    @Override
    public void Privacy() {
        heard("Privacy", null);
        super.Privacy();
    }

    @Override
    public void exit() {
        heard("exit", null);
        super.exit();
        running = false;  // the loop ends after this frame
    }

    /** Host methods throw from now on (true) or work again (false), like a broken host. */
    public void setFailing(boolean failing) {
        this.failing = failing;
    }

    private void heard(String method, String arg) {
        print("{\"event\":\"host\",\"method\":" + quote(method) + ",\"args\":["
                + (arg == null ? "" : quote(arg)) + "],\"thread\":"
                + quote(Thread.currentThread().getName())
                + (failing ? ",\"failed\":true" : "") + "}");
        if (failing) {
            throw new IllegalStateException(method + " fails: the host was told to fail");
        }
    }

    /** The ad provider's answer, on the ad thread, as the phone's would come. */
    private void answer(VideoOutcome outcome, boolean watched) {
        String op = watched ? outcome.reward : outcome.noReward;
        boolean sent = GameLib.sendMessage(handle, outcome.object, op, null);
        print("{\"event\":\"video\",\"type\":" + quote(outcome.type) + ",\"object\":"
                + quote(outcome.object) + ",\"op\":" + quote(op) + ",\"sent\":" + sent
                + ",\"thread\":" + quote(Thread.currentThread().getName()) + "}");
    }

    // --- the game loop ---

    /**
     * Loads the library, makes the game (on the calling thread, which sees this class's
     * loader) and starts the game thread. Throws what create throws.
     */
    public void start() {
        GameLib.load(options.lib);
        final Script script = options.script == null ? null : new Script(GameLib.script(options.script));
        GamePlayer.currentActivity = this;
        handle = GameLib.create(options.data, options.store, options.reviewMode);
        gameThread = new Thread(() -> loop(script), "game");
        gameThread.start();
    }

    /** The game's handle, for whoever sends it messages. */
    public long handle() {
        return handle;
    }

    /** Waits for the script's last step (at once without a script). */
    public void awaitScript() throws InterruptedException {
        scriptDone.await();
    }

    /** Waits for the loop to end; returns the exit status. */
    public int awaitEnd() throws InterruptedException {
        ended.await();
        return status;
    }

    /** The loop on the game thread: script steps, then the frames real time asks for. */
    private void loop(Script script) {
        long last = System.nanoTime();
        long deadline = last;
        long stopAt = Long.MAX_VALUE;
        final long frameNanos = (long) (FRAME_SECONDS * 1e9);
        int ran = 0;
        try {
            if (script == null) {
                scriptDone.countDown();
                if (options.seconds >= 0) {
                    stopAt = last + (long) (options.seconds * 1e9);
                }
            }
            while (running) {
                if (script != null && !script.done()) {
                    if (!script.beforeFrame(ran)) {
                        System.err.println("DesktopActivity: " + script.failure());
                        status = 1;
                        break;
                    }
                    if (script.done()) {
                        scriptDone.countDown();
                        stopAt = System.nanoTime()
                                + (options.seconds >= 0 ? (long) (options.seconds * 1e9) : 0);
                    }
                }
                if (System.nanoTime() >= stopAt) {
                    break;
                }
                long now = System.nanoTime();
                ran = GameLib.frame(handle, (now - last) / 1e9);
                last = now;
                if (ran < 0) {
                    print("{\"event\":\"quit\",\"reason\":\"the game quit\"}");
                    break;
                }
                frames += ran;
                deadline += frameNanos;
                long sleep = deadline - System.nanoTime();
                if (sleep > 0) {
                    Thread.sleep(sleep / 1_000_000, (int) (sleep % 1_000_000));
                } else if (-sleep > 4 * frameNanos) {
                    deadline = System.nanoTime();
                }
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        } catch (RuntimeException e) {
            System.err.println("DesktopActivity: " + e);
            status = 1;
        } finally {
            adThread.shutdownNow();
            GameLib.destroy(handle);
            GamePlayer.currentActivity = null;
            print("{\"event\":\"end\",\"frames\":" + frames + ",\"status\":" + status + "}");
            scriptDone.countDown();
            ended.countDown();
        }
    }

    /** A script's steps played a frame at a time; inputs take effect in the next frame. */
    final class Script {
        private final String[][] steps;
        private int next;
        private long waited;
        private String failure;

        Script(String[][] steps) {
            this.steps = steps;
        }

        boolean done() {
            return next >= steps.length;
        }

        String failure() {
            return failure;
        }

        /** Runs the steps due before the coming frame; false once one has failed. */
        boolean beforeFrame(int framesRan) {
            waited += framesRan;
            while (next < steps.length) {
                boolean finished = run(steps[next]);
                if (failure != null) {
                    return false;
                }
                if (!finished) {
                    return true;
                }
                ++next;
                waited = 0;
            }
            return true;
        }

        private boolean fail(String what) {
            failure = "step " + next + ": " + what;
            return true;
        }

        private boolean run(String[] s) {
            switch (s[0]) {
                case "frames":
                    return waited >= Long.parseLong(s[1]);
                case "click": {
                    float[] at = centre(s[1]);
                    if (at != null) {
                        touch(at, GameLib.DOWN);
                        touch(at, GameLib.UP);
                    }
                    return true;
                }
                case "press": {
                    float[] at = centre(s[1]);
                    if (at != null) {
                        touch(at, GameLib.DOWN);
                    }
                    return true;
                }
                case "release": {
                    float[] at = centre(s[1]);
                    if (at != null) {
                        touch(at, GameLib.UP);
                    }
                    return true;
                }
                case "slider":
                    return slide(s[1], Double.parseDouble(s[2]));
                case "key":
                    if (!GameLib.key(handle, s[1])) {
                        return fail("the game refused the key " + s[1]);
                    }
                    return true;
                case "message":
                    if (!GameLib.sendMessage(handle, s[1], s[2], argument(s[3], s[4]))) {
                        return fail("the game refused the message " + s[1] + "." + s[2]);
                    }
                    return true;
                case "until":
                    if (holds(s)) {
                        return true;
                    }
                    if (waited >= Long.parseLong(s[3])) {
                        return fail("timed out waiting for \"" + s[2] + "\"");
                    }
                    return false;
                case "dump": {
                    StringBuilder line = new StringBuilder("{\"event\":\"dump\",\"step\":" + next);
                    for (int i = 1; i < s.length; ++i) {
                        line.append(',').append(quote(s[i])).append(':')
                                .append(GameLib.state(handle, s[i]));
                    }
                    print(line.append('}').toString());
                    return true;
                }
                case "host":
                    setFailing(Boolean.parseBoolean(s[1]));
                    return true;
                default:
                    return fail("unknown step " + s[0]);
            }
        }

        private boolean holds(String[] s) {
            if (s[1].equals("active")) {
                return GameLib.state(handle, "active:" + s[2]).equals("true");
            }
            return GameLib.state(handle, "text:" + s[2]).equals(quote(s[4]));
        }

        // The widget's rectangle on the surface, or null after failing the step.
        private float[] rect(String path) {
            Matcher m = RECT.matcher(GameLib.state(handle, "widget:" + path));
            if (!m.find()) {
                fail("no widget shown at \"" + path + "\"");
                return null;
            }
            return new float[] {
                Float.parseFloat(m.group(1)), Float.parseFloat(m.group(2)),
                Float.parseFloat(m.group(3)), Float.parseFloat(m.group(4))
            };
        }

        private float[] centre(String path) {
            float[] r = rect(path);
            return r == null ? null : new float[] {r[0] + r[2] / 2, r[1] + r[3] / 2};
        }

        // Down at the value's place along the slider's longer side, then up.
        private boolean slide(String path, double value) {
            String widget = GameLib.state(handle, "widget:" + path);
            float[] r = rect(path);
            Matcher range = RANGE.matcher(widget);
            if (r == null) {
                return true;
            }
            if (!range.find()) {
                return fail("\"" + path + "\" has no slider");
            }
            double min = Double.parseDouble(range.group(1)), max = Double.parseDouble(range.group(2));
            double t = max > min ? Math.max(0, Math.min(1, (value - min) / (max - min))) : 0;
            float[] at = r[3] > r[2]
                    ? new float[] {r[0] + r[2] / 2, (float) (r[1] + (1 - t) * r[3])}
                    : new float[] {(float) (r[0] + t * r[2]), r[1] + r[3] / 2};
            touch(at, GameLib.DOWN);
            touch(at, GameLib.UP);
            return true;
        }

        private void touch(float[] at, int phase) {
            if (!GameLib.pointer(handle, 0, at[0], at[1], phase)) {
                fail("the game refused a touch");
            }
        }
    }

    private static final String NUMBER = "(-?[0-9.eE+-]+)";
    static final Pattern RECT = Pattern.compile(
            "\"rect\":\\[" + NUMBER + "," + NUMBER + "," + NUMBER + "," + NUMBER + "\\]");
    static final Pattern RANGE = Pattern.compile("\"slider\":\\[" + NUMBER + "," + NUMBER + "\\]");

    static Object argument(String kind, String text) {
        switch (kind) {
            case "bool": return Boolean.valueOf(text);
            case "int": return Integer.valueOf(text);
            case "float": return Float.valueOf(text);
            case "string": return text;
            default: return null;
        }
    }

    /** Text as a JSON string. */
    static String quote(String s) {
        StringBuilder out = new StringBuilder("\"");
        for (int i = 0; i < s.length(); ++i) {
            char c = s.charAt(i);
            switch (c) {
                case '"': out.append("\\\""); break;
                case '\\': out.append("\\\\"); break;
                case '\n': out.append("\\n"); break;
                case '\r': out.append("\\r"); break;
                case '\t': out.append("\\t"); break;
                default:
                    if (c < 0x20) {
                        out.append(String.format("\\u%04x", (int) c));
                    } else {
                        out.append(c);
                    }
            }
        }
        return out.append('"').toString();
    }

    static void print(String line) {
        synchronized (System.out) {
            System.out.println(line);
            System.out.flush();
        }
    }

    public static void main(String[] args) throws InterruptedException {
        Options options;
        try {
            options = Options.parse(args);
        } catch (IllegalArgumentException e) {
            System.err.println("DesktopActivity: " + e.getMessage() + "\n\n" + USAGE);
            System.exit(2);
            return;
        }
        if (options.help) {
            System.out.print(USAGE);
            return;
        }
        DesktopActivity activity = new DesktopActivity(options);
        try {
            activity.start();
        } catch (IllegalArgumentException e) {
            System.err.println("DesktopActivity: " + e.getMessage());
            System.exit(2);
            return;
        } catch (RuntimeException | UnsatisfiedLinkError e) {
            System.err.println("DesktopActivity: " + e);
            System.exit(1);
            return;
        }
        System.exit(activity.awaitEnd());
    }
}
