"""What the tests on the real clock use: start VELQUIN.exe under Wine in the session's X server,
look at its window through the probe, drive it with real pointer and key events, read its
registry, take screenshots and capture what it plays; and the program's own facts, read from
its sources. Every test imports from here, and no test file from another.

The test command provides DISPLAY, WINEPREFIX and a running wineserver (a lane of its own for
each test file, scripts/lane.sh).
"""
from .facts import *  # noqa: F401,F403
from .hostile import FULL, Corpus, Holders, PictureCase, pick  # noqa: F401
from .menu import (BACKGROUND_POINT, CHOOSE_BACKGROUND, CLOCK_TYPE, EXIT, HOURLY, MAGENTA, MENU_ITEMS, QUIET_NIGHTS,
                   TITLE_BAR,  # noqa: F401
                   TOP_MOST, WHITE, ChooserCase, MenuCase, check_mark_pixels, dialog_lines, dismiss_message, face_of,
                   item_centre, message_boxes, open_menus, wait_for_dialog_lines, windows_path)
from .pictures import bmp, bmp24_of, bmp_pixels, convert, jpeg_claiming, read_bmp24, rle8  # noqa: F401
from .probe import (CODE_PAGES, ProbeServer, clock_handles, close_probe, metrics, missing_glyphs,  # noqa: F401
                    open_probe, parse_window_line, probe, reg_dword, reg_get, reg_set_string,
                    reg_set_string_on_932, reg_string, reg_string_on_932, restart_probe, settle, title_strip,
                    wait_for, windows_of_class, wine_env, _run_probe)
from .scale import (BUTTON_EDGE_POINTS, BUTTON_INSIDE_POINTS, BUTTON_POINT, BUTTON_RECT,  # noqa: F401
                    CAPTION_POINT, CLIENT_SIZE, DPI, TIME_TEXT, at, button_problem, client_rect, in_frame, mul_div,
                    scaled_rect, unstretched)
from .process import (Clock, ClockTestCase, kill_own_clocks, mapped_dlls, own_clock_pids, proc_status,  # noqa: F401
                      process_state)
from .screen import (Image, PanelScreen, click, close_to, drag, key, park_pointer,  # noqa: F401
                     picture, pointer_to, screen_dpi, screenshot, start_wine_session, wineserver, xdotool)
from .sound import (WEEKDAYS, Broken, HourlyRowsCase, LocalClock, VoiceTestCase, audio_home, greeting_clips,  # noqa: F401
                    hearing_problem, hourly_clips, lengthen_clip, pcm_of, quiet_bytes, same_bytes, sample_bytes, sentence_size, time_clips)
