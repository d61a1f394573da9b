"""The real clock on unreadable pictures chosen through the menu's 背景CG変更 and the platform's
file dialog, typed as a user would: the corpus of bad files, devices, FIFOs and pipes, and a
path longer than the dialog's buffer. The clock says so, keeps its picture and runs on."""
import time
import unittest

from clockrig import (DIALOG_CLASS, FILE_LIMIT, FULL, ChooserCase, Holders, PictureCase, key, pick, pointer_to,
                      probe, reg_get, reg_string, settle, windows_of_class, windows_path, xdotool)


class BadPicturesChosen(PictureCase, ChooserCase):
    """Through the menu's 背景CG変更 and the file dialog, typed as a user would."""

    def choose(self, clock, path, typing_delay=12):
        dialog = self.open_file_dialog(clock)
        xdotool('type', '--delay', typing_delay, path)
        self.confirm_file_dialog()
        return dialog

    def test_corpus_through_the_file_dialog(self):
        good = self.corpus.good_gif('good.gif', '#20C060')
        probe('reg-set-sz', 'Background', 'File', windows_path(good))
        clock = self.start_clock()
        # Files only: the dialog itself turns away names of folders and of missing files.
        quick = {'zero-byte bmp', 'random bytes as bmp', 'gif named bmp', 'truncated jpeg', 'gif without a colour table',
                 'gif cut inside its picture data'}
        chosen = [c for c in pick(self.corpus.cases(), quick) if c[2] is not False and c[1].is_file()]
        current = good
        for name, path, refused in chosen:
            with self.subTest(picture=name):
                self.choose(clock, windows_path(path))
                boxes = self.message_boxes(timeout=3.0 if refused else 1.0)
                if refused is not None:
                    self.assertEqual(len(boxes), 1 if refused else 0, f'message for {name}: {boxes}')
                if boxes:
                    self.dismiss(boxes[0])
                else:
                    current = path
                # An unreadable choice is not stored; a readable one is.
                self.assertEqual(reg_string('Background', 'File'), windows_path(current))
                self.assertEqual(windows_of_class(DIALOG_CLASS), [])
                self.assert_running(clock, composed=True)
        # A folder typed into the dialog opens the folder; Escape leaves the clock as it was.
        self.choose(clock, windows_path(self.corpus.folder / 'folder.bmp'))
        self.assertEqual(len(windows_of_class(DIALOG_CLASS)), 1)
        key('Escape')
        self.wait_dialog(present=False)
        self.assert_running(clock, composed=True)
        self.assertEqual(clock.close(), 0)

    def test_devices_fifos_and_pipes_through_the_file_dialog(self):
        good = self.corpus.good_gif('good.gif', '#20C060')
        probe('reg-set-sz', 'Background', 'File', windows_path(good))
        clock = self.start_clock()
        handed_over = []
        for name, path in Holders(self, self.corpus.folder).cases():
            with self.subTest(chosen=name):
                if path is None:
                    self.skipTest('no serial port here')
                self.choose(clock, path)
                # The dialog turns some names away itself (a box of its own over it); what it
                # hands over, the clock refuses at once.
                boxes = self.message_boxes(timeout=3.0)
                dialogs = windows_of_class(DIALOG_CLASS)
                self.assertTrue(boxes or len(dialogs) > 1, f'no answer to {path} within 3 s: {dialogs}')
                if boxes:
                    handed_over.append(name)
                    self.dismiss(boxes[0])
                while windows_of_class(DIALOG_CLASS):
                    left, top, right, _ = windows_of_class(DIALOG_CLASS)[0]['rect']
                    pointer_to((left + right) // 2, top + 8)
                    key('Escape')
                    settle()
                self.assertEqual(reg_string('Background', 'File'), windows_path(good))
                self.assert_running(clock, composed=True, name='chosen ' + name)
        print('handed over by the file dialog:', handed_over)
        self.assertIn('a FIFO held by an idle writer', handed_over)
        self.assertEqual(clock.close(), 0)

    # Wine's file dialog overflows a buffer of MAX_PATH characters on its stack when the typed
    # name, with the folder it is typed in, is longer than that (seen here from 259 characters
    # on: "Unhandled page fault on execute access to 00710071"), and the clock's process dies
    # with it. The clock cannot reach inside the dialog; this case shows the fault.
    @unittest.skipUnless(FULL, 'typing a name of a thousand characters takes half a minute')
    @unittest.expectedFailure
    def test_a_path_longer_than_the_buffer(self):
        clock = self.start_clock()
        self.choose(clock, 'Z:\\' + 'q' * (FILE_LIMIT + 20) + '.bmp', typing_delay=3)
        for box in self.message_boxes(timeout=1.0):
            self.dismiss(box)
        if windows_of_class(DIALOG_CLASS):
            key('Escape')
            time.sleep(0.5)
        for box in windows_of_class(DIALOG_CLASS):
            left, top, right, _ = box['rect']
            pointer_to((left + right) // 2, top + 8)
            key('Escape')
        self.wait_dialog(present=False)
        self.assertEqual(reg_get('Background', 'File'), None)
        self.assert_running(clock, composed=True)
        self.assertEqual(clock.close(), 0)


if __name__ == '__main__':
    unittest.main()
