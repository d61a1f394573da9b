"""A clock closed at any moment of its start ends cleanly: while its window is still being made,
as it is shown, at its first frame, and while its greeting sets up the sound device or plays.
A close that ends the process under a voice still inside the platform's player can crash it
in the sound driver's teardown, and only now and then, so each moment is met several times."""
from clockrig import Clock, VoiceTestCase, probe

ROUNDS = 3


def close_as_made(clock):
    """The close waits in the queue while the window is set up and placed."""
    probe('wait-window', 30000)
    probe('close')


def close_as_shown(clock):
    probe('wait-visible', 30000)
    probe('close')


def close_after_first_frame(delay_ms):
    def close(clock):
        clock.wait_visible()
        if delay_ms:
            probe('sleep', delay_ms)
        probe('close')
    return close


MOMENTS = [
    ('as its window is made', close_as_made),
    ('as it is shown', close_as_shown),
    ('at its first frame', close_after_first_frame(0)),
    ('100 ms into the greeting', close_after_first_frame(100)),
    ('300 ms into the greeting', close_after_first_frame(300)),
    ('800 ms into the greeting', close_after_first_frame(800)),
]


class StartAndClose(VoiceTestCase):
    def test_a_close_at_any_moment_of_the_start_ends_with_exit_code_0(self):
        for round_ in range(ROUNDS):
            for moment, close in MOMENTS:
                with self.subTest(moment=moment, round=round_):
                    # A clock a failed round left running would keep the next from starting.
                    self.end_clocks()
                    self.clocks.clear()
                    clock = Clock(home=self.home)
                    self.clocks.append(clock)
                    clock.start(wait=False)
                    close(clock)
                    self.assertEqual(clock.wait(), 0)
        # The greetings reached the sound device at all, so the closes met a voice.
        self.assertGreater(len(self.captured()), 0)
