package citybus.hosttest;

import citybus.host.GameLib;
import citybus.host.GamePlayer;
import citybus.host.HostActivity;
import java.util.concurrent.atomic.AtomicReference;

/**
 * What the library's natives do with bad input and with calls from the wrong place, as a
 * Java host meets them. Prints one line a check: {"check": NAME, "ok": BOOL, "detail": S}.
 *
 * <pre>NativeChecks LIBRARY DATA_DIR</pre>
 */
public final class NativeChecks {
    interface Call {
        Object run() throws Exception;
    }

    private static int failed;

    private static void check(String name, boolean ok, String detail) {
        if (!ok) {
            ++failed;
        }
        System.out.println("{\"check\":\"" + name + "\",\"ok\":" + ok + ",\"detail\":\""
                + detail.replace("\\", "/").replace("\"", "'").replace("\n", " / ") + "\"}");
    }

    // `call` throws `expected` (its message containing `says`).
    private static void throwsWith(String name, Class<?> expected, String says, Call call) {
        try {
            Object r = call.run();
            check(name, false, "returned " + r);
        } catch (Exception e) {
            boolean ok = expected.isInstance(e) && (e.getMessage() != null && e.getMessage().contains(says));
            check(name, ok, e.toString());
        }
    }

    private static void returns(String name, Object expected, Call call) {
        try {
            Object r = call.run();
            check(name, expected.equals(r), "returned " + r);
        } catch (Exception e) {
            check(name, false, e.toString());
        }
    }

    /** A host whose ShowAD, called by the game inside a frame, tries what it must not. */
    static final class Meddler extends HostActivity {
        long handle;
        final AtomicReference<String> seen = new AtomicReference<>("");

        @Override
        public void ShowAD() {
            super.ShowAD();
            StringBuilder out = new StringBuilder();
            out.append("send=").append(GameLib.sendMessage(handle, "AdController", "moregame", null));
            out.append(" key=").append(GameLib.key(handle, "D"));
            try {
                GameLib.destroy(handle);
                out.append(" destroy=allowed");
            } catch (IllegalStateException e) {
                out.append(" destroy=refused");
            }
            try {
                GameLib.frame(handle, 0.1);
                out.append(" frame=allowed");
            } catch (IllegalStateException e) {
                out.append(" frame=refused");
            }
            final AtomicReference<String> other = new AtomicReference<>("none");
            Thread t = new Thread(() -> {
                try {
                    GameLib.state(handle, "scene");
                    other.set("allowed");
                } catch (IllegalStateException e) {
                    other.set("refused");
                }
            });
            t.start();
            try {
                t.join();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
            out.append(" otherThread=").append(other.get());
            seen.set(out.toString());
        }
    }

    public static void main(String[] args) throws Exception {
        GameLib.load(args[0]);
        final String data = args[1];
        Meddler host = new Meddler();
        GamePlayer.currentActivity = host;

        throwsWith("create without a data folder", IllegalArgumentException.class, "dataDir is null",
                () -> GameLib.create(null, ":memory:", false));
        throwsWith("create on a folder with no game", IllegalStateException.class, "create:",
                () -> GameLib.create(data + "/no-such-folder", ":memory:", false));
        throwsWith("a script that is not there", IllegalArgumentException.class, "script",
                () -> GameLib.script(data + "/no-such-script.json"));

        final long h = GameLib.create(data, ":memory:", false);
        host.handle = h;
        returns("the first frame loads the start scene", 1, () -> GameLib.frame(h, 1.0 / 60));
        returns("the scene", "{\"index\":0,\"name\":\"Stage\"}", () -> GameLib.state(h, "scene"));
        throwsWith("a negative frame time", IllegalArgumentException.class, "finite",
                () -> GameLib.frame(h, -1));
        throwsWith("a frame time that is not a number", IllegalArgumentException.class, "finite",
                () -> GameLib.frame(h, Double.NaN));
        throwsWith("an unknown state entry", IllegalArgumentException.class, "unknown state entry",
                () -> GameLib.state(h, "everything"));
        throwsWith("a message argument of another type", IllegalArgumentException.class, "arg must be",
                () -> GameLib.sendMessage(h, "AdController", "showVideo", new Object()));
        throwsWith("a Long beyond int", IllegalArgumentException.class, "beyond the int range",
                () -> GameLib.sendMessage(h, "AdController", "showVideo", 1L << 40));
        throwsWith("a message without an object", IllegalArgumentException.class, "objectName is null",
                () -> GameLib.sendMessage(h, null, "ShowAD", null));
        returns("an unknown key", false, () -> GameLib.key(h, "Back"));
        returns("a pointer phase that is none", false, () -> GameLib.pointer(h, 0, 1, 1, 9));
        returns("a surface of no size", false, () -> GameLib.resize(h, 0, 720));

        // Paused, the inbox fills to its bound and then refuses.
        GameLib.pause(h);
        int accepted = 0;
        for (int i = 0; i < 1100; ++i) {
            if (GameLib.sendMessage(h, "AdController", "Privacy", null)) {
                ++accepted;
            }
        }
        check("the inbox holds 1024 and refuses the rest", accepted == 1024, "accepted " + accepted);
        returns("no frame runs while paused", 0, () -> GameLib.frame(h, 1.0));
        check("paused, nothing was applied", host.callLog().isEmpty(), host.callLog());
        GameLib.resume(h);
        returns("after resume one frame's time is one frame", 1, () -> GameLib.frame(h, 1.0 / 60));
        int privacy = host.callLog().split("Privacy", -1).length - 1;
        check("all that was held arrived", privacy == 1024, "Privacy calls " + privacy);
        host.clear();

        // Inside a frame: the host method posts fine, but cannot destroy or step the game.
        GameLib.sendMessage(h, "AdController", "ShowAD", null);
        GameLib.frame(h, 1.0 / 60);
        check("inside a frame", host.seen.get().equals(
                "send=true key=true destroy=refused frame=refused otherThread=refused"), host.seen.get());
        GameLib.frame(h, 1.0 / 60);
        check("what the host sent inside the frame arrived next frame",
                host.callLog().equals("ShowAD\nmoregame\n"), host.callLog());

        GameLib.destroy(h);
        GameLib.destroy(h);  // a second time is nothing
        throwsWith("a frame after destroy", IllegalStateException.class, "no game with this handle",
                () -> GameLib.frame(h, 1.0 / 60));
        returns("a message after destroy", false, () -> GameLib.sendMessage(h, "AdController", "ShowAD", null));
        returns("a key after destroy", false, () -> GameLib.key(h, "Escape"));
        throwsWith("a handle never made", IllegalStateException.class, "no game with this handle",
                () -> GameLib.state(12345, "scene"));

        // A new game takes the freed slot; the old handle still names nothing.
        final long again = GameLib.create(data, ":memory:", false);
        check("a new game has a new handle", again != h, again + " after " + h);
        throwsWith("the old handle stays stale", IllegalStateException.class, "no game with this handle",
                () -> GameLib.frame(h, 1.0 / 60));
        GameLib.destroy(again);
        System.out.println("{\"event\":\"end\",\"failed\":" + failed + "}");
        System.exit(failed == 0 ? 0 : 1);
    }
}
