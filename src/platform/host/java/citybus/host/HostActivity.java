package citybus.host;

import java.util.ArrayList;
import java.util.List;

/**
 * The host activity as the game sees it: one method per request, called by name from the
 * native side, returning nothing. This desktop stand-in has no advertisement or video
 * provider; it remembers each call in order ("ShowAD", "showVideo(coin)", ...) and the thread
 * that made it, and can be told to fail one method, so that both sides of the bridge can be
 * checked.
 */
public class HostActivity {
    private final List<String> calls = new ArrayList<>();
    private final List<Thread> callers = new ArrayList<>();
    private String failing;

    public void ShowAD() {
        record("ShowAD", null);
    }

    public void ShowADChangePage() {
        record("ShowADChangePage", null);
    }

    /** Shows a rewarded video of {@code type} ("coin", "unlockLevel"). */
    public void showVideo(String type) {
        record("showVideo", type);
    }

    public void moregame() {
        record("moregame", null);
    }

    public void Privacy() {
        record("Privacy", null);
    }

    public void exit() {
        record("exit", null);
    }

    /** Makes every later call of {@code method} throw; null fails none. */
    public synchronized void failOn(String method) {
        failing = method;
    }

    /** The calls so far, one a line. */
    public synchronized String callLog() {
        StringBuilder out = new StringBuilder();
        for (String call : calls) {
            out.append(call).append('\n');
        }
        return out.toString();
    }

    public synchronized void clear() {
        calls.clear();
        callers.clear();
    }

    /** How many different Java threads made the calls so far. */
    public synchronized int callerCount() {
        return (int) callers.stream().distinct().count();
    }

    /** The live Java threads named {@code name}. */
    public static int liveThreadsNamed(String name) {
        int n = 0;
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.isAlive() && t.getName().equals(name)) {
                ++n;
            }
        }
        return n;
    }

    private synchronized void record(String method, String argument) {
        calls.add(argument == null ? method : method + "(" + argument + ")");
        callers.add(Thread.currentThread());
        if (method.equals(failing)) {
            throw new IllegalStateException(method + " is not available");
        }
    }
}
