"""Minutes of the real clock at its full repaint rate, clicked and switched every few seconds,
with announcements overlapping the clicks. Prints its figures and checks that the clock kept
repainting the current time, spoke one whole sentence at a time, kept its memory flat and
left no thread or thread handle behind.

Not one of the default tests (it runs for minutes): scripts/soak.sh runs it.
VELQUIN_SOAK_SECONDS sets the length of the run (default 300), VELQUIN_SOAK_SEED the dice.
"""
import os
import random
import shutil
import tempfile
import time
import unittest
import wave
from pathlib import Path

from clockrig import (BUTTON_POINT, CAPTION_POINT, CLOCK_TYPE_COMMAND, MENU_CLASS, TIME_TEXT, TITLE_BAR_COMMAND,
                      TOP_MOST_COMMAND, WS_DLGFRAME, ClockTestCase, audio_home, click, client_rect, clock_handles, key,
                      lengthen_clip, pointer_to, probe, proc_status, reg_dword, screenshot, windows_of_class)

CLOCK_TYPE, TOP_MOST, TITLE_BAR = CLOCK_TYPE_COMMAND, TOP_MOST_COMMAND, TITLE_BAR_COMMAND
RSS_GROWTH_LIMIT_KB = 2048
WARM_UP_SECONDS = 45


def pcm_of(path):
    with wave.open(str(path), 'rb') as clip:
        return clip.readframes(clip.getnframes())


def split_into_clips(sound, clips):
    """The capture as a list of clip names, or the byte offset where no whole clip begins."""
    view = memoryview(sound)
    by_length = sorted(clips.items(), key=lambda item: -len(item[1]))
    names, at = [], 0
    while at < len(sound):
        for name, pcm in by_length:
            if len(pcm) and view[at:at + len(pcm)] == pcm:
                names.append(name)
                at += len(pcm)
                break
        else:
            return names, at
    return names, None


def kind_of(name):
    text = name[:-len('.wav')].partition('_')[2]
    if text.endswith('H') and text[:-1].isdigit():
        return 'hour'
    if len(text) == 2 and text.isdigit():
        return 'minute'
    return name


def split_into_sentences(names):
    """Whole sentences in order: greetings, time announcements, hourly ones; or the clip index
    where something else begins."""
    sentences, i = [], 0
    while i < len(names):
        kinds = [kind_of(n) for n in names[i:i + 7]]
        if kinds[:3] == ['hour', 'minute', '72_です.wav']:
            sentences.append('time')
            i += 3
        elif kinds[:2] == ['hour', '72_です.wav']:
            sentences.append('hourly')
            i += 2
        elif '10_今日もよろしくおねがいします.wav' in kinds and i == 0:
            end = kinds.index('10_今日もよろしくおねがいします.wav')
            if end not in (5, 6) or kinds[end - 1] != '73_だよ.wav':
                return sentences, i
            sentences.append('greeting')
            i += end + 1
        else:
            return sentences, i
    return sentences, None


class RealClockSoak(ClockTestCase):
    def test_minutes_of_clicks_switches_and_speech(self):
        seconds = float(os.environ.get('VELQUIN_SOAK_SECONDS', 300))
        seed = int(os.environ.get('VELQUIN_SOAK_SEED', time.time()))
        rnd = random.Random(seed)
        print(f'\nreal clock soak: {seconds:.0f} s, seed {seed}', flush=True)

        played = Path(tempfile.mkdtemp(prefix='velquin-played-'))
        self.addCleanup(shutil.rmtree, played, True)
        capture = played / 'played.raw'
        home = audio_home(capture)
        self.addCleanup(shutil.rmtree, home, True)
        folder = self.run_folder_copy()
        # A long sentence ending makes every time announcement last seconds, even on a device
        # that runs ahead of real time, so clicks keep landing while one plays.
        lengthen_clip(folder, '72_です.wav', 20)
        clips = {p.name: pcm_of(p) for p in (folder / 'sound').glob('*.wav')}

        clock = self.start_clock(folder=folder, home=home)
        pid = clock.pid()
        time.sleep(3)
        baseline = clock_handles()
        start = time.time()
        samples, ticks, clicks, switches, menus = [], 0, 0, 0, 0
        next_click = next_switch = next_sample = start
        next_tick_check, next_menu = start + 10, start + 20
        while time.time() - start < seconds:
            now = time.time()
            self.assertTrue(clock.running(), f'the clock ended after {now - start:.0f} s')
            if now >= next_sample:
                status = proc_status(pid)
                samples.append((now - start, status['VmRSS'], status['Threads']))
                next_sample = now + 5
            if now >= next_click:
                ox, oy = clock.client_origin()
                click(ox + BUTTON_POINT[0], oy + BUTTON_POINT[1], hold=rnd.uniform(0.02, 0.3))
                clicks += 1
                next_click = now + rnd.uniform(0.5, 3.0)
            if now >= next_switch:
                self.assertEqual(probe('send-command', rnd.choice([CLOCK_TYPE, CLOCK_TYPE, TITLE_BAR, TOP_MOST])),
                                 ['ok'])
                switches += 1
                next_switch = now + rnd.uniform(1.0, 5.0)
            if now >= next_menu:
                # The real menu, opened and dismissed: one menu loaded and destroyed each time.
                ox, oy = clock.client_origin()
                click(ox + CAPTION_POINT[0], oy + CAPTION_POINT[1], button=3)
                time.sleep(0.4)
                self.assertEqual(len(windows_of_class(MENU_CLASS)), 1)
                key('Escape')
                time.sleep(0.3)
                self.assertEqual(windows_of_class(MENU_CLASS), [])
                menus += 1
                next_menu = now + rnd.uniform(10, 30)
            if now >= next_tick_check:
                self.assert_time_moves(clock, f'soak-{ticks}')
                ticks += 1
                next_tick_check = now + 30
            time.sleep(0.1)

        pointer_to(1000, 750)
        sound = self.wait_quiet(capture)
        time.sleep(2)
        end = clock_handles()
        status = proc_status(pid)
        samples.append((time.time() - start, status['VmRSS'], status['Threads']))
        self.assert_time_moves(clock, 'soak-end')

        names, stray = split_into_clips(sound, clips)
        sentences, odd = split_into_sentences(names)
        counts = {kind: sentences.count(kind) for kind in ('greeting', 'time', 'hourly')}
        # The resident set swings by a few MB as the sound device opens and closes, so the peaks
        # and the troughs of the first and the second half after the warm-up are compared.
        settled = [kb for t, kb, _ in samples if t >= WARM_UP_SECONDS] or [samples[-1][1]]
        early, late = settled[:max(1, len(settled) // 2)], settled[len(settled) // 2:]
        growth = max(max(late) - max(early), min(late) - min(early))
        print(f'clicks={clicks} switches={switches} menus={menus} time_checks={ticks + 1} '
              f'played_bytes={len(sound)} clips={len(names)} sentences={counts}', flush=True)
        print('vm_rss_kb ' + ' '.join(f'{t:.0f}s:{kb}' for t, kb, _ in samples), flush=True)
        print(f'threads at samples: min={min(s[2] for s in samples)} max={max(s[2] for s in samples)} '
              f'last={samples[-1][2]}', flush=True)
        print(f'handles before={baseline} after={end}', flush=True)
        print(f'vm_rss_growth_kb after warm-up={growth} (limit {RSS_GROWTH_LIMIT_KB}): peaks {max(early)} -> '
              f'{max(late)}, troughs {min(early)} -> {min(late)}', flush=True)

        self.assertIsNone(stray, f'the capture holds no whole clip at byte {stray}: sentences overlapped')
        self.assertIsNone(odd, f'clips {names[odd or 0:(odd or 0) + 7]} are no whole sentence')
        self.assertGreater(counts['time'], 0)
        self.assertLess(counts['time'], clicks, 'no click was dropped, so none overlapped a sentence')
        self.assertLessEqual(growth, RSS_GROWTH_LIMIT_KB)
        self.assertEqual(end['thread_handles'], baseline['thread_handles'], 'thread handles were left open')
        self.assertEqual(end['threads'], baseline['threads'], 'threads were left running')
        self.assertLessEqual(end['handles'], baseline['handles'], 'kernel handles were left open')
        self.assertEqual(clock.close(), 0)
        print('real clock soak: PASSED', flush=True)

    def assert_time_moves(self, clock, name):
        """With the digital face showing, the time text differs a second later."""
        if reg_dword('Option', 'ClockType'):
            self.assertEqual(probe('send-command', CLOCK_TYPE), ['ok'])
        info = clock.info()
        ox, oy = info['origin']
        area = (ox + TIME_TEXT[0], oy + TIME_TEXT[1], ox + TIME_TEXT[2], oy + TIME_TEXT[3])
        first = screenshot(f'{name}-a', crop=client_rect((ox, oy))).region(*area)
        time.sleep(1.1)
        second = screenshot(f'{name}-b').region(*area)
        self.assertTrue(first != second, f'the time stood still at {name} '
                                           f'(title bar {"hidden" if not info["style"] & WS_DLGFRAME else "shown"})')

    def wait_quiet(self, capture, timeout=120):
        deadline = time.time() + timeout
        last, since = -1, time.time()
        while time.time() < deadline:
            got = capture.stat().st_size if capture.exists() else 0
            if got != last:
                last, since = got, time.time()
            elif time.time() - since > 3:
                break
            time.sleep(0.2)
        return capture.read_bytes() if capture.exists() else b''


if __name__ == '__main__':
    unittest.main()
