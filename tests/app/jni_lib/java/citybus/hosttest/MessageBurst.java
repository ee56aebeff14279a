package citybus.hosttest;

import citybus.host.DesktopActivity;
import citybus.host.GameLib;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Runs the desktop host (its options as given) and, once its script is done, sends the game
 * THREADS x EACH messages from that many Java threads at once, all released together:
 * AdController.showVideo("burst:T:I"), which the game passes to the host's showVideo on its
 * own thread. Waits until the host has heard them all (or 60 s), then presses the back key.
 * Prints {"event":"burst",...}; the host's own lines say on which thread each arrived.
 *
 * <pre>MessageBurst THREADS EACH host-options...</pre>
 */
public final class MessageBurst {
    public static void main(String[] args) throws Exception {
        final int threads = Integer.parseInt(args[0]);
        final int each = Integer.parseInt(args[1]);
        String[] rest = new String[args.length - 2];
        System.arraycopy(args, 2, rest, 0, rest.length);
        DesktopActivity activity = new DesktopActivity(DesktopActivity.Options.parse(rest));
        activity.start();
        activity.awaitScript();
        final long handle = activity.handle();
        final CountDownLatch go = new CountDownLatch(1);
        final AtomicInteger refused = new AtomicInteger();
        List<Thread> senders = new ArrayList<>();
        for (int t = 0; t < threads; ++t) {
            final int id = t;
            Thread sender = new Thread(() -> {
                try {
                    go.await();
                } catch (InterruptedException e) {
                    return;
                }
                for (int i = 0; i < each;) {
                    if (GameLib.sendMessage(handle, "AdController", "showVideo", "burst:" + id + ":" + i)) {
                        ++i;
                    } else {
                        refused.incrementAndGet();  // the inbox is full: try again
                        Thread.yield();
                    }
                }
            }, "sender-" + t);
            sender.start();
            senders.add(sender);
        }
        go.countDown();
        for (Thread sender : senders) {
            sender.join();
        }
        final int expected = threads * each;
        long giveUp = System.nanoTime() + 60_000_000_000L;
        int heard = 0;
        while ((heard = count(activity.callLog(), "showVideo(burst:")) < expected
                && System.nanoTime() < giveUp) {
            Thread.sleep(10);
        }
        System.out.println("{\"event\":\"burst\",\"sent\":" + expected + ",\"heard\":" + heard
                + ",\"refused\":" + refused.get() + "}");
        GameLib.key(handle, "Escape");
        System.exit(activity.awaitEnd());
    }

    private static int count(String text, String what) {
        int n = 0;
        for (int at = text.indexOf(what); at >= 0; at = text.indexOf(what, at + 1)) {
            ++n;
        }
        return n;
    }
}
