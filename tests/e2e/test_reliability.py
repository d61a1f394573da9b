"""The real clock on what users and other programs leave for it in its settings and its
voice: registry values of every wrong kind, a settings tree it cannot make or change, hard
kills right after settings changes, broken voice clips in the middle of a sentence, and no voice
folder at all. The clock never falls over and runs on."""
import os
import random
import struct
import time
import unittest

from clockrig import (BUTTON_POINT, CLOCK_TYPE_COMMAND, DIALOG_CLASS, FILE_LIMIT, FULL, REG_BINARY, REG_DWORD,
                      REG_DWORD_BIG_ENDIAN, REG_EXPAND_SZ, REG_MULTI_SZ, REG_QWORD, REG_SZ, TIME_TEXT,
                      TITLE_BAR_COMMAND, TOP_MOST_COMMAND, WS_CAPTION, WS_DLGFRAME, WS_EX_TOPMOST, Broken,
                      ClockTestCase, LocalClock, VoiceTestCase, click, client_rect, clock_handles, greeting_clips,
                      park_pointer, hearing_problem, pick, probe, reg_dword, reg_get, screenshot, time_clips,
                      windows_of_class)

CLOCK_TYPE, TOP_MOST, TITLE_BAR = CLOCK_TYPE_COMMAND, TOP_MOST_COMMAND, TITLE_BAR_COMMAND


class BadSettings(ClockTestCase):
    DWORDS = [('Option', 'ClockType'), ('Option', 'HideTitleBar'), ('Option', 'TopMost'),
              ('Window', 'X'), ('Window', 'Y')]
    # Each form is given to every DWORD value at once (the data says "on" or a far position
    # where a DWORD reader would take it).
    DWORD_FORMS = [('text', REG_SZ, b'1\0'), ('expandable text', REG_EXPAND_SZ, b'1\0'),
                   ('4 bytes of binary', REG_BINARY, b'\x01\0\0\0'), ('big-endian', REG_DWORD_BIG_ENDIAN, b'\0\0\0\x01'),
                   ('qword', REG_QWORD, b'\x01\0\0\0\0\0\0\0'), ('2-byte dword', REG_DWORD, b'\x01\0'),
                   ('0-byte dword', REG_DWORD, b''), ('8-byte dword', REG_DWORD, b'\x01\0\0\0\x01\0\0\0'),
                   ('multi text', REG_MULTI_SZ, b'1\0\0')]
    FILE_FORMS = [('expandable text', REG_EXPAND_SZ, b'nothing.gif\0'), ('binary', REG_BINARY, b'nothing.gif'),
                  ('dword', REG_DWORD, b'\x01\0\0\0'), ('multi text', REG_MULTI_SZ, b'nothing.gif\0\0'),
                  ('1024 bytes, no terminator', REG_SZ, b'x' * FILE_LIMIT),
                  ('4000 bytes', REG_SZ, b'x' * 3999 + b'\0')]

    def assert_defaults(self, clock):
        """Digital face, caption, not top-most, centred, default picture: and the switches work."""
        info = clock.info()
        self.assertEqual(info['style'] & WS_CAPTION, WS_CAPTION)
        self.assertEqual(info['exstyle'] & WS_EX_TOPMOST, 0)
        width = info['rect'][2] - info['rect'][0]
        height = info['rect'][3] - info['rect'][1]
        self.assertEqual(info['rect'][:2], ((1024 - width) // 2, (768 - height) // 2))
        self.assertEqual(windows_of_class(DIALOG_CLASS), [])
        # From the default 0 the face switch gives 1.
        self.assertEqual(probe('send-command', CLOCK_TYPE), ['ok'])
        self.assertEqual(reg_dword('Option', 'ClockType'), 1)

    def test_values_of_every_wrong_type_and_size(self):
        forms = [(name, [(key_, value, kind, data) for key_, value in self.DWORDS]) for name, kind, data in
                 self.DWORD_FORMS]
        forms += [(f'File as {name}', [('Background', 'File', kind, data)]) for name, kind, data in self.FILE_FORMS]
        quick = {'big-endian', '2-byte dword', '8-byte dword', 'File as binary', 'File as 1024 bytes, no terminator'}
        for name, values in pick(forms, quick):
            with self.subTest(form=name):
                probe('reg-clear')
                for key_, value, kind, data in values:
                    self.assertEqual(probe('reg-set', key_, value, kind, data.hex()), ['ok'])
                clock = self.start_clock()
                self.assert_defaults(clock)
                self.assertEqual(clock.close(), 0)

    def test_tree_that_cannot_be_made_or_changed(self):
        # volatile: the maker's key is volatile, so the clock's own keys cannot be made under it.
        # read-only: every key is there, but its access list lets nobody change it.
        for form in ['volatile', 'read-only']:
            with self.subTest(tree=form):
                probe('reg-clear')
                self.assertEqual(probe('reg-hostile', form), ['ok'])
                clock = self.start_clock()
                info = clock.info()
                self.assertEqual(info['style'] & WS_CAPTION, WS_CAPTION)
                self.assertEqual(windows_of_class(DIALOG_CLASS), [])
                # The switches still work on the window; nothing is stored.
                self.assertEqual(probe('send-command', TITLE_BAR), ['ok'])
                self.assertEqual(clock.info()['style'] & WS_DLGFRAME, 0)
                self.assertEqual(probe('send-command', TITLE_BAR), ['ok'])
                self.assertEqual(probe('send-command', CLOCK_TYPE), ['ok'])
                self.assertEqual(reg_get('Option', 'ClockType'), None)
                self.assertEqual(reg_get('Option', 'HideTitleBar'), None)
                ox, oy = clock.client_origin()
                first = screenshot(f'reliability-{form}-1').region(*client_rect((ox, oy)))
                time.sleep(1.1)
                second = screenshot(f'reliability-{form}-2').region(*client_rect((ox, oy)))
                self.assertTrue(first != second, 'the face stood still')
                self.assertEqual(clock.close(), 0)
                self.assertEqual(reg_get('Window', 'X'), None)
        probe('reg-clear')


def hard_kill_rounds(case, rounds, seed):
    """Switches through the menu's commands, each handled before the next, then SIGKILL at a
    random moment; the next start must find every switch stored and apply it."""
    rnd = random.Random(seed)
    state = {CLOCK_TYPE: None, TOP_MOST: None, TITLE_BAR: None}  # None: never stored
    names = {CLOCK_TYPE: 'ClockType', TOP_MOST: 'TopMost', TITLE_BAR: 'HideTitleBar'}
    probe('reg-clear')
    for round_ in range(rounds):
        clock = case.start_clock()
        # The window applies what was stored.
        info = clock.info()
        case.assertEqual((info['style'] & WS_DLGFRAME) == 0, bool(state[TITLE_BAR]), f'round {round_}')
        case.assertEqual(bool(info['exstyle'] & WS_EX_TOPMOST), bool(state[TOP_MOST]), f'round {round_}')
        for _ in range(rnd.randint(1, 4)):
            command = rnd.choice(list(state))
            case.assertEqual(probe('send-command', command), ['ok'])
            state[command] = 0 if state[command] else 1
        time.sleep(rnd.uniform(0.0, 0.5))
        clock.kill_hard()
        stored = {command: reg_dword('Option', names[command]) for command in state}
        case.assertEqual(stored, state, f'round {round_} (seed {seed})')
    return state


class HardKills(ClockTestCase):
    def test_every_switch_made_before_a_kill_is_stored(self):
        seed = int(os.environ.get('VELQUIN_SOAK_SEED', time.time()))
        print(f'hard kills: seed {seed}')
        hard_kill_rounds(self, rounds=25 if FULL else 3, seed=seed)


class VoiceCase(VoiceTestCase):
    def wait_quiet(self, at_least, timeout=40):
        # Broken clips make pauses of their own, so silence counts only after a longer while.
        return self.wait_for_sound(at_least, timeout, quiet=1.5)


def is_day_or_minute(name):
    """The clips of the days of the month (38_1日.wav) and of the minutes (125_01.wav)."""
    text = name[:-len('.wav')].partition('_')[2]
    return (text.endswith('日') and text[:-1].isdigit()) or (len(text) == 2 and text.isdigit())


class BrokenClips(VoiceCase):
    def test_a_missing_empty_or_damaged_clip_does_not_end_the_sentence(self):
        # Every day-of-month clip and every minute clip is broken, so both the greeting and the
        # time on a click lose a clip in the middle; what follows must still be played.
        rnd = random.Random(3)
        forms = {
            'missing': None,
            'empty': b'',
            'random bytes': rnd.randbytes(3000),
            'header declaring far more data than the file holds':
                b'RIFF' + struct.pack('<I', 0x7FFFFFF0) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 1, 22050,
                                                                                    44100, 2, 16)
                + b'data' + struct.pack('<I', 0x7FFFFFD0) + rnd.randbytes(512),
            'a format no one plays':
                b'RIFF' + struct.pack('<I', 36 + 64) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 0x1234, 9, 1, 1, 0, 0)
                + b'data' + struct.pack('<I', 64) + bytes(64),
        }
        for name, data in pick(forms.items(), {'missing', 'header declaring far more data than the file holds'}):
            with self.subTest(clips=name):
                folder = self.run_folder_copy()
                sound = folder / 'sound'
                broken = [p for p in sound.iterdir() if is_day_or_minute(p.name)]
                self.assertEqual(len(broken), 31 + 60, sorted(p.name for p in broken))
                for path in broken:
                    if data is None:
                        path.unlink()
                    else:
                        path.write_bytes(data)
                if self.capture.exists():
                    self.capture.unlink()
                size = 0 if data is None else len(data)

                def marked(clips):
                    return [Broken(c, size) if is_day_or_minute(c) else c for c in clips]
                # At the half hour no hourly announcement joins in.
                local = LocalClock(14)
                clock = self.start_clock(folder=folder, home=self.home, tz=local.tz)
                # Every clip of the greeting but the broken day, in order.
                expected = marked(greeting_clips(local.now()))
                greeting = self.wait_quiet(self.sentence_size(folder, expected))
                self.assert_heard(greeting, folder, expected)
                ox, oy = clock.client_origin()
                before = local.now()
                click(ox + BUTTON_POINT[0], oy + BUTTON_POINT[1])
                said = self.wait_quiet(len(greeting) + 1)[len(greeting):]
                # The hour, the broken minute and the polite ending.
                candidates = [marked(time_clips(before)), marked(time_clips(local.now()))]
                told = next((c for c in candidates if hearing_problem(said, folder, c) is None), candidates[0])
                self.assert_heard(said, folder, told)
                self.assertTrue(clock.running())
                self.assertEqual(clock.close(), 0)


class NoVoiceFolder(VoiceCase):
    def test_clock_runs_and_repaints_without_its_voice(self):
        folder = self.run_folder_copy(with_sound=False)
        clock = self.start_clock(folder=folder, home=self.home)
        time.sleep(1.5)
        baseline = clock_handles()
        ox, oy = clock.client_origin()
        area = (ox + TIME_TEXT[0], oy + TIME_TEXT[1], ox + TIME_TEXT[2], oy + TIME_TEXT[3])
        shots = []
        for i in range(4):
            click(ox + BUTTON_POINT[0], oy + BUTTON_POINT[1])
            park_pointer()
            time.sleep(0.6)
            shots.append(screenshot(f'reliability-no-voice-{i}').region(*area))
            time.sleep(0.6)
        self.assertEqual(len({tuple(shot) for shot in shots}), len(shots), 'the time on screen stood still')
        time.sleep(1.0)
        self.assertEqual(clock_handles()['thread_handles'], baseline['thread_handles'])
        self.assertEqual(self.captured(), b'', 'something was played without a voice folder')
        self.assertTrue(clock.running())
        self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
