#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Vantory as a keyboard and screen-reader user meets it.

Starts vantory on a real X server (Xvfb) with the accessibility bus of a session bus of its
own (dbus-run-session), and drives it with keys alone (XTEST key events, never a mouse
event): every screen is walked, what AT-SPI reports is checked against a table of
(screen, role, name), no focusable control may be without a name, and at every focus the
focus ring is measured on a screenshot (two bands of at least 2 px; against what surrounds
it, at least 3:1 on one side all round). On the way a movie is recorded, opened, played and
deleted.

  tst_accessibility.py VANTORY [--locale LOCALE --expect-ts FILE] [--pseudo LRELEASE TS]

With --locale the same walk runs in that language and --expect-ts names the Linguist file
whose translations must be shown instead of the English texts (the German run). --pseudo
builds a pseudo-locale (every source text marked, accented and a third longer) from a
Linguist file with lrelease and runs in it, failing on any text shown that did not go
through translation or that leaves its frame.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import pyatspi

RING_OUTER = (0, 64, 160)
RING_INNER = (255, 255, 255)
TIMEOUT_S = 30


class Failure(Exception):
    pass


# --- the pseudo-locale ---------------------------------------------------------------

ACCENTS = str.maketrans('aceinousyAEINOUSCY', 'åçéîñøüšýÅÉÎÑØÜŠÇÝ')
PLACEHOLDER = re.compile(r'(%\d+)')


def pseudo(text):
    """Marked, accented and a third longer, placeholders kept."""
    body = ''.join(part if PLACEHOLDER.fullmatch(part) else part.translate(ACCENTS)
                   for part in PLACEHOLDER.split(text))
    padding = max(1, -(-len(text) // 3) - 2)
    return '⟦' + body + '·' * padding + '⟧'


def read_ts(path):
    """(context, source, translation) of every message of a Qt Linguist file."""
    import xml.etree.ElementTree as ET
    found = []
    for context in ET.parse(path).getroot().iter('context'):
        name = context.find('name').text
        for message in context.iter('message'):
            comment = message.find('comment')
            found.append((name, message.find('source').text,
                          message.find('translation').text or '',
                          comment.text if comment is not None else ''))
    return found


def build_pseudo(template_ts, lrelease, folder):
    """vantory_eo.qm in folder: every source of the template, pseudo-translated."""
    from xml.sax.saxutils import escape
    messages = read_ts(template_ts)
    ts = ['<?xml version="1.0" encoding="utf-8"?>', '<!DOCTYPE TS>',
          '<TS version="2.1" language="eo">']
    contexts = {}
    for context, source, _, comment in messages:
        contexts.setdefault(context, []).append((source, comment))
    for context, sources in contexts.items():
        ts.append('<context><name>%s</name>' % escape(context))
        for source, comment in sources:
            ts.append('<message><source>%s</source><comment>%s</comment>'
                      '<translation>%s</translation></message>'
                      % (escape(source), escape(comment), escape(pseudo(source))))
        ts.append('</context>')
    ts.append('</TS>')
    path = os.path.join(folder, 'vantory_eo.ts')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(ts) + '\n')
    subprocess.run([lrelease, '-silent', path, '-qm', os.path.join(folder, 'vantory_eo.qm')],
                   check=True)
    return {source: pseudo(source) for _, source, _, _ in messages}


def wait_for(what, predicate, timeout=TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure('timed out waiting for ' + what)
        time.sleep(0.05)


# --- pixels --------------------------------------------------------------------------


class Shot:
    """An xwd screenshot of the root window (ZPixmap, 32 bits a pixel)."""

    def __init__(self, display):
        data = subprocess.run(['xwd', '-root', '-silent', '-display', display],
                              check=True, capture_output=True).stdout
        fields = struct.unpack('>25I', data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        self.byte_order, bpp, self.stride, ncolors = fields[7], fields[11], fields[12], fields[19]
        if bpp not in (24, 32) or self.byte_order != 0:
            raise Failure('screenshot with %d bits a pixel, byte order %d' % (bpp, self.byte_order))
        self.step = bpp // 8
        self.width, self.height = width, height
        start = header_size + ncolors * 12
        self.pixels = data[start:start + self.stride * height]

    def save_png(self, path):
        import zlib
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            for x in range(self.width):
                raw.extend(self.at(x, y))

        def chunk(kind, body):
            return (struct.pack('>I', len(body)) + kind + body
                    + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n')
            f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b'IDAT', zlib.compress(bytes(raw))))
            f.write(chunk(b'IEND', b''))

    def at(self, x, y):
        i = y * self.stride + x * self.step
        b = self.pixels[i:i + 3]
        return (b[2], b[1], b[0])

    def find_colour(self, rgb, region=None):
        """Bounding box (left, top, right, bottom) of the pixels of exactly that colour,
        within region (left, top, right, bottom) when given."""
        pattern = bytes((rgb[2], rgb[1], rgb[0]))
        step = self.step
        x0, y0, x1, y1 = region or (0, 0, self.width - 1, self.height - 1)
        x0, y0 = max(0, x0), max(0, y0)
        x1, y1 = min(self.width - 1, x1), min(self.height - 1, y1)
        left, top, right, bottom = None, None, None, None
        for y in range(y0, y1 + 1):
            row = self.pixels[y * self.stride + x0 * step:y * self.stride + (x1 + 1) * step]
            i = row.find(pattern)
            while i >= 0 and i % step:
                i = row.find(pattern, i + 1)
            if i < 0:
                continue
            j = row.rfind(pattern)
            while j >= 0 and j % step:
                j = row.rfind(pattern, 0, j + len(pattern) - 1)
            first, last = x0 + i // step, x0 + j // step
            top = y if top is None else top
            bottom = y
            left = first if left is None else min(left, first)
            right = last if right is None else max(right, last)
        return None if top is None else (left, top, right, bottom)


def luminance(rgb):
    def channel(c):
        c = c / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def measure_ring(shot, region=None):
    """The ring's band widths and its worst contrast against its surroundings."""
    box = shot.find_colour(RING_OUTER, region)
    if not box:
        raise Failure('no focus ring on the screen')
    left, top, right, bottom = box
    mid_x, mid_y = (left + right) // 2, (top + bottom) // 2

    def run(x, y, dx, dy, colour):
        n = 0
        while 0 <= x < shot.width and 0 <= y < shot.height and shot.at(x, y) == colour:
            n, x, y = n + 1, x + dx, y + dy
        return n

    outer = min(run(mid_x, top, 0, 1, RING_OUTER), run(left, mid_y, 1, 0, RING_OUTER),
                run(mid_x, bottom, 0, -1, RING_OUTER), run(right, mid_y, -1, 0, RING_OUTER))
    inner = min(run(mid_x, top + outer, 0, 1, RING_INNER),
                run(left + outer, mid_y, 1, 0, RING_INNER),
                run(mid_x, bottom - outer, 0, -1, RING_INNER),
                run(right - outer, mid_y, -1, 0, RING_INNER))
    band = outer + inner
    worst = contrast(RING_OUTER, RING_INNER)
    samples = []
    for x in range(left + band, right - band + 1, 3):
        samples += [((x, top - 1), (x, top + band)), ((x, bottom + 1), (x, bottom - band))]
    for y in range(top + band, bottom - band + 1, 3):
        samples += [((left - 1, y), (left + band, y)), ((right + 1, y), (right - band, y))]
    # Two colours 9:1 apart: whatever the ground, one of them stands out from it by 3:1
    # (the two-colour indicator of the accessibility guidelines). Measured on the pixels:
    # against what lies just outside the ring and just inside it, all round.
    def best(pixel):
        return max(contrast(RING_OUTER, pixel), contrast(RING_INNER, pixel))
    for (ox, oy), (ix, iy) in samples:
        if 0 <= ox < shot.width and 0 <= oy < shot.height:
            worst = min(worst, best(shot.at(ox, oy)))
        worst = min(worst, best(shot.at(ix, iy)))
    return outer, inner, worst, box


# --- the accessibility tree ----------------------------------------------------------


def application(name='Vantory'):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def showing(app):
    """(role, name, states, object) of every showing object, in tree order."""
    found = []

    def walk(node):
        try:
            states = node.getState()
            if not states.contains(pyatspi.STATE_SHOWING) and node.getRole() != pyatspi.ROLE_APPLICATION:
                return
            found.append((node.getRoleName(), node.name, states, node))
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is not None:
                    walk(child)
        except Exception:  # an object gone while walking: the next walk sees the new tree
            pass
    walk(app)
    return found


def focused(app):
    for role, name, states, node in showing(app):
        if states.contains(pyatspi.STATE_FOCUSED) and role not in ('application', 'frame'):
            return role, name, node
    return None


def start_xvfb():
    """An X server on a free display number, up when its socket is there."""
    import random
    for _ in range(20):
        number = random.randint(100, 60000)
        if os.path.exists('/tmp/.X%d-lock' % number):
            continue
        server = subprocess.Popen(['Xvfb', ':%d' % number, '-screen', '0', '600x900x24',
                                   '-nolisten', 'tcp'], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        socket = '/tmp/.X11-unix/X%d' % number
        deadline = time.monotonic() + 10
        while server.poll() is None and not os.path.exists(socket) and time.monotonic() < deadline:
            time.sleep(0.05)
        if server.poll() is None and os.path.exists(socket):
            return server, ':%d' % number
        server.kill()
        server.wait()
    raise Failure('no X server could start')


class Session:
    def __init__(self, args):
        self.args = args
        # Inside the private home own_session() gave this run.
        self.tmp = tempfile.mkdtemp(prefix='vantory-a11y-', dir=os.environ['HOME'])
        self.rows = []
        self.checked = []
        self.xvfb, self.display = start_xvfb()
        env = dict(os.environ)
        for key in ('QT_QPA_PLATFORM', 'LANGUAGE', 'LC_ALL', 'LC_MESSAGES'):
            env.pop(key, None)
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM='xcb',
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1', QT_ACCESSIBILITY='1',
                   HOME=self.tmp, VANTORY_HOME=os.path.join(self.tmp, 'home'),
                   XDG_CONFIG_HOME=os.path.join(self.tmp, 'config'),
                   XDG_DATA_HOME=os.path.join(self.tmp, 'data'),
                   XDG_CACHE_HOME=os.path.join(self.tmp, 'cache'),
                   VANTORY_TOKEN_STORE='memory', LANG=args.locale or 'C.UTF-8')
        if 'ASAN_OPTIONS' in env:
            # libxkbcommon-x11 takes the X server's counted, unterminated atom names with
            # strndup, which the strict string checks take for an overflow.
            # Leak checking stays with the screen suites: here a plugin of the X11 and
            # accessibility stack leaves two small blocks from a module unloaded before exit,
            # which LeakSanitizer names "<unknown module>" and no suppression can match.
            env['ASAN_OPTIONS'] = env['ASAN_OPTIONS'].replace(
                'strict_string_checks=1', 'strict_string_checks=0').replace(
                    'detect_leaks=1', 'detect_leaks=0')
        if args.locale:
            env['LANGUAGE'] = args.locale.split('.')[0]
        if args.translations:
            env['VANTORY_TRANSLATIONS'] = args.translations
        self.log = open(os.path.join(self.tmp, 'vantory.log'), 'w+')
        # The accessibility bus and its registry up first: the application joins them as it
        # starts.
        pyatspi.Registry.getDesktop(0).childCount
        self.app_process = subprocess.Popen([args.vantory, '--camera', 'demo'], env=env,
                                            stdout=self.log, stderr=subprocess.STDOUT)
        try:
            self.start()
        except BaseException:
            self.close()
            print(self.log_text(), file=sys.stderr)
            raise

    def start(self):
        self.app = wait_for('vantory on the accessibility bus',
                            lambda: (lambda a: a if a is not None and a.childCount else None)(
                                application()), timeout=60)
        window = wait_for('the window', lambda: subprocess.run(
            ['xdotool', 'search', '--onlyvisible', '--name', '.'],
            env=dict(os.environ, DISPLAY=self.display), capture_output=True,
            text=True).stdout.split())
        # Input focus to the window: not a mouse event, the keyboard's target.
        self.xdotool('windowfocus', '--sync', window[-1])
        # The ring shows from the first key on, as a keyboard user's first key would.
        self.key('shift')

    def xdotool(self, *args):
        subprocess.run(['xdotool'] + list(args), check=True,
                       env=dict(os.environ, DISPLAY=self.display))

    def key(self, *keys):
        for k in keys:
            self.xdotool('key', '--clearmodifiers', k)

    def close(self):
        if self.app_process.poll() is None:
            self.app_process.terminate()
            try:
                self.app_process.wait(10)
            except subprocess.TimeoutExpired:
                self.app_process.kill()
        self.xvfb.terminate()
        self.xvfb.wait()

    def log_text(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    # --- checks ---

    def named(self, role, name):
        return [n for r, nm, s, n in showing(self.app) if r == role and nm == name]

    def wait_named(self, role, name):
        return wait_for('%s "%s"' % (role, name), lambda: self.named(role, name))[0]

    def check_screen(self, screen, expected):
        """Every (role, name) of the table is showing; no focusable control is nameless."""
        try:
            objects = wait_for(screen + ' showing its controls', lambda: (
                lambda found: found if all(any(r == role and nm == name for r, nm, s, n in found)
                                           for role, name in expected) else None)(
                                               showing(self.app)), timeout=TIMEOUT_S)
        except Failure:
            shown = [(r, nm) for r, nm, s, n in showing(self.app) if nm or r != 'filler']
            missing = [(role, name) for role, name in expected if (role, name) not in shown]
            raise Failure('%s: missing %s; showing %s' % (screen, missing, shown))
        nameless = [(r, nm) for r, nm, s, n in objects
                    if s.contains(pyatspi.STATE_FOCUSABLE) and not nm.strip()
                    and r not in ('application', 'frame', 'scroll bar')]
        if nameless:
            raise Failure('%s: focusable controls without a name: %s' % (screen, nameless))
        if self.args.pseudo:
            self.check_translated(screen, objects)
        self.checked.append((screen, expected))
        return objects

    def check_translated(self, screen, objects):
        """Every text shown went through translation and stays inside its frame."""
        clock = re.compile(r'^-?\d+:\d\d(:\d\d)?$')
        window = None
        for role, name, states, node in objects:
            if role == 'filler' and window is None:
                window = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if role not in ('label', 'push button', 'list item', 'slider', 'text', 'list'):
                continue
            if not name or '⟦' in name or clock.match(name):
                continue
            if any(name.startswith(caption.split(', ')[0]) for caption in self.rows):
                continue  # a recording's caption is data, not a text of ours
            raise Failure('%s: %s "%s" was not translated' % (screen, role, name))
        def overflowing():
            for role, name, states, node in objects:
                if role not in ('label', 'push button') or not name:
                    continue
                try:
                    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    outer = node.parent.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                except Exception:
                    continue  # gone since
                if box.width > 0 and (box.x < outer.x or box.y < outer.y
                                      or box.x + box.width > outer.x + outer.width
                                      or box.y + box.height > outer.y + outer.height):
                    return '%s "%s" at %s leaves its frame %s' % (role, name, tuple(box),
                                                                   tuple(outer))
            return None
        # A panel still sliding moves a control and its frame between two readings: only
        # an overflow that stays counts.
        try:
            wait_for('texts inside their frames', lambda: overflowing() is None, timeout=3)
        except Failure:
            raise Failure('%s: %s' % (screen, overflowing()))

    def tab_to(self, role, name, key='Tab', presses=25):
        """Tabs until the named control has the focus; checks the ring at every stop."""
        seen = []
        for _ in range(presses):
            now = focused(self.app)
            if now and now[0] == role and now[1] == name:
                self.check_ring(name, now[2])
                return now[2]
            self.key(key)
            now = wait_for('a focus after ' + key, lambda: focused(self.app), timeout=5)
            if not now[1].strip():
                raise Failure('focus on a %s without a name' % now[0])
            seen.append((now[0], now[1]))
            self.check_ring(now[1], now[2])
        raise Failure('%s "%s" not reached with %s; the focus went %s' % (role, name, key, seen))

    def check_ring(self, what, node=None):
        last = []

        def measured():
            # Within the focused control's frame, read anew: a sheet may still be sliding in.
            # The focus as it is now: the state read a moment ago may lag behind the keys.
            region = None
            try:
                now = focused(self.app) if node is not None else None
                if now is not None:
                    box = now[2].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    region = (box.x - 1, box.y - 1, box.x + box.width, box.y + box.height)
            except Exception:
                return 'gone'  # the focus has moved on and its control is no more
            try:
                shot = Shot(self.display)
                result = measure_ring(shot, region)
            except (Failure, subprocess.CalledProcessError) as failure:
                # xwd gives up on a screen being redrawn under it: the next one is taken
                last[:] = [str(failure)]
                return None
            outer, inner, worst, box = result
            last[:] = ['bands of %d and %d px, contrast %.2f:1 at %s' % (outer, inner, worst, box)]
            if outer >= 2 and inner >= 2 and worst >= 3.0:
                # For a look at the rings: VANTORY_TEST_GRAB_DIR keeps each screenshot.
                grab = os.environ.get('VANTORY_TEST_GRAB_DIR')
                if grab:
                    self.shots = getattr(self, 'shots', 0) + 1
                    shot.save_png(os.path.join(grab, 'ring-%02d-%s.png' % (
                        self.shots, re.sub(r'[^\w]+', '_', what)[:40])))
                return result
            return None
        try:
            result = wait_for('the focus ring round ' + what, measured, timeout=5)
        except Failure:
            raise Failure('focus ring round %s: %s' % (what, last[0] if last else 'none'))
        if result == 'gone':
            return
        outer, inner, worst, box = result
        self.rings = getattr(self, 'rings', []) + [(what, outer, inner, round(worst, 2))]


def walk(session, t):
    """The whole road, by keyboard. t() gives a text as the running language shows it."""
    s = session
    home_docs = os.path.join(s.tmp, 'home', 'Documents')

    # The list.
    s.check_screen('list', [('push button', t('Menu')), ('push button', t('Camera')),
                            ('list', t('Videos'))])
    # The settings panel, from the menu button.
    s.tab_to('push button', t('Menu'))
    s.key('space')
    s.check_screen('settings', [('slider', t.slider(5)),
                                ('list item', t('Login with Facebook')), ('list', t('Settings')),
                                # a row reads as its label, then its value
                                ('list item', t('Mirror preview') + ', ' + t('Off')),
                                ('list item', t('Self-timer') + ', ' + t('Off'))])
    slider = s.tab_to('slider', t.slider(5))
    s.key('Page_Up')
    s.wait_named('slider', t.slider(6))
    # The self-timer row, the fourth, turned to 3 s by Return.
    s.tab_to('list', t('Settings'))
    s.key('Down', 'Down', 'Down', 'Down')
    s.check_ring('the self-timer row')
    s.key('Return')
    s.wait_named('list item', t('Self-timer') + ', ' + t('%1 s').replace('%1', '3'))
    s.key('alt+Left')
    wait_for('the settings panel closed', lambda: not s.named('slider', t.slider(6)))

    # The capture screen: record one movie.
    s.tab_to('push button', t('Camera'))
    s.key('Return')
    s.check_screen('capture', [('push button', t('Close camera')),
                               ('slider', t.slider(6)),
                               ('push button', t('Record'))])
    s.tab_to('push button', t('Record'))
    # The self-timer counts down, Record cancels it; then it counts down to the recording.
    s.key('space')
    s.wait_named('push button', t('Cancel self-timer'))
    s.key('space')
    s.wait_named('push button', t('Record'))
    s.key('space')
    s.wait_named('push button', t('Cancel self-timer'))
    s.wait_named('push button', t('Stop recording'))
    started = time.monotonic()

    def written(more_than):
        sizes = [os.path.getsize(os.path.join(home_docs, f)) for f in os.listdir(home_docs)
                 if f.endswith('.m4v')] if os.path.isdir(home_docs) else []
        return sizes and max(sizes) > more_than and max(sizes)
    so_far = wait_for('a movie being written', lambda: written(20000))
    # Pause and resume from the pause button, next after Record, the ring over the picture;
    # then a while more of the movie, so that it plays for long enough.
    s.tab_to('push button', t('Pause'))
    s.key('Return')
    s.wait_named('push button', t('Resume recording'))
    s.key('Return')
    s.wait_named('push button', t('Pause'))
    # A movie of a few seconds, as a user would make, however slow this machine is: the
    # viewer's Play below must find it still playing.
    kept_s = 4
    wait_for('the movie going on', lambda: written(so_far + 20000)
             and time.monotonic() - started > kept_s, timeout=TIMEOUT_S + kept_s)
    s.key('space')
    s.wait_named('push button', t('Record'))
    s.key('Escape')
    wait_for('the capture screen closed', lambda: not s.named('push button', t('Record')))

    # The new row, read as its caption.
    def row():
        rows = [(nm, n) for r, nm, st, n in showing(s.app) if r == 'list item' and nm.strip()]
        return rows[0] if rows else None
    caption, _ = wait_for('the new recording in the list', row)
    s.rows.append(caption)

    # Open it in the viewer and play it.
    s.tab_to('list', t('Videos'))
    s.key('Down')
    s.check_ring('the current row')
    s.key('Return')
    s.check_screen('viewer', [('push button', t('Back')), ('push button', t('Share')),
                              ('push button', t('Play')), ('slider', t('Position')),
                              ('push button', t('Full Screen'))])
    # The caption under the player is its label, and the row read as that caption first.
    labelled = []
    for role, name, states, node in showing(s.app):
        if role == 'label' and name:
            for relation in node.getRelationSet():
                if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
                    labelled.append((name, relation.getTarget(0).name))
    if not any(name == target and caption.startswith(name) for name, target in labelled):
        raise Failure('the caption is not the label of the player: %s, row %r' % (labelled, caption))
    wait_for('the player focused', lambda: (lambda f: f and caption.startswith(f[1]) and f[1])(
        focused(s.app)))
    # Space plays. On a starved machine a walk of the tree can take longer than the movie,
    # which then plays through between two looks: Play shows again, at the end, and the next
    # Space plays it from the start.
    def at_end():
        for r, nm, st, n in showing(s.app):
            if r == 'slider' and nm == t('Position'):
                value = n.queryValue()
                return value.maximumValue > 0 and value.currentValue >= value.maximumValue - 250
        return False
    for _ in range(3):
        s.key('space')
        if wait_for('the movie playing or played', lambda: (
                'playing' if s.named('push button', t('Pause')) else at_end() and 'played'))\
                == 'playing':
            break
    else:
        raise Failure('Play never found the movie still playing')
    s.key('space')
    s.wait_named('push button', t('Play'))

    # The share sheet and the composer, then back.
    s.tab_to('push button', t('Share'))
    s.key('space')
    s.check_screen('share sheet', [('push button', t('Facebook')), ('push button', t('Cancel'))])
    s.tab_to('push button', t('Facebook'))
    s.key('space')
    s.check_screen('composer', [('text', t('Video Title')), ('push button', t('Post')),
                                ('push button', t('Cancel'))])
    s.key('Escape')
    wait_for('the composer closed', lambda: not s.named('text', t('Video Title')))
    wait_for('the share sheet gone', lambda: not s.named('push button', t('Facebook')))
    s.key('Escape')
    wait_for('back in the list', lambda: not s.named('push button', t('Share')))

    # Delete it: Delete shows the red button, a second Delete presses it.
    s.tab_to('list', t('Videos'))
    s.key('Down', 'Delete')
    s.wait_named('push button', t('Delete'))
    s.key('Delete')
    wait_for('the row gone', lambda: row() is None)
    # The notice is read out, and its Undo reached by Tab brings the row back.
    s.check_screen('undo notice', [('alert', t('Video deleted')), ('push button', t('Undo'))])
    s.tab_to('push button', t('Undo'))
    s.key('Return')
    wait_for('the row back', row)
    s.tab_to('list', t('Videos'))
    s.key('Down', 'Delete')
    s.wait_named('push button', t('Delete'))
    s.key('Delete')
    wait_for('the row gone', lambda: row() is None)
    wait_for('the movie file gone', lambda: not any(
        f.endswith('.m4v') for f in os.listdir(home_docs)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('vantory')
    parser.add_argument('--locale')
    parser.add_argument('--translations', help='folder of .qm files to load instead')
    parser.add_argument('--expect-ts', help='a Qt Linguist file whose texts must be shown')
    parser.add_argument('--pseudo', nargs=2, metavar=('LRELEASE', 'TEMPLATE_TS'),
                        help='build the pseudo-locale from the template and run in it')
    args = parser.parse_args()
    expected = {}
    if args.expect_ts:
        expected = {source: translation for _, source, translation, _ in read_ts(args.expect_ts)}
    if args.pseudo:
        folder = tempfile.mkdtemp(prefix='vantory-pseudo-', dir=os.environ['HOME'])
        expected = build_pseudo(args.pseudo[1], args.pseudo[0], folder)
        args.translations = folder
        args.locale = 'eo.UTF-8'

    class Texts:
        """A text as the running language shows it."""
        def __call__(self, text):
            return expected.get(text, text)

        def slider(self, tenths):
            return self('%1: %2 of 10').replace('%1', self('Drunkenness')).replace(
                '%2', str(tenths))
    t = Texts()

    session = Session(args)
    try:
        walk(session, t)
    except Exception:
        print(session.log_text(), file=sys.stderr)
        try:
            shot = os.path.join(session.tmp, 'failure.png')
            Shot(session.display).save_png(shot)
            print('screen at the failure: ' + shot, file=sys.stderr)
        except Exception as error:
            print('no screenshot: %s' % error, file=sys.stderr)
        session.close()
        raise
    session.close()
    # SIGTERM ends vantory as a quit does: with 0, and nothing a sanitizer found.
    if session.app_process.returncode != 0:
        print(session.log_text(), file=sys.stderr)
        raise Failure('vantory ended with %s' % session.app_process.returncode)
    for screen, table in session.checked:
        for role, name in table:
            print('%-12s %-12s %s' % (screen, role, name))
    for what, outer, inner, worst in getattr(session, 'rings', []):
        print('ring round %-24s bands %d+%d px, contrast at least %.2f:1' % (what, outer, inner, worst))
    shutil.rmtree(session.tmp, ignore_errors=True)


def own_session():
    """Runs this script again inside a session bus of its own, whose accessibility bus
    keeps its socket in a runtime folder of its own: runs side by side never share one.
    Under CTest that is the test's own home and runtime folder; run by hand, temporary
    ones."""
    if os.environ.get('VANTORY_A11Y_RUNTIME'):
        return
    made = None
    if os.environ.get('VANTORY_SOURCE_DIR') and os.path.isdir(os.environ.get('XDG_RUNTIME_DIR', '')):
        runtime = os.environ['XDG_RUNTIME_DIR']
        env = dict(os.environ, VANTORY_A11Y_RUNTIME=runtime)
    else:
        runtime = made = tempfile.mkdtemp(prefix='vantory-a11y-run-')
        env = dict(os.environ, VANTORY_A11Y_RUNTIME=runtime, XDG_RUNTIME_DIR=runtime,
                   HOME=runtime, XDG_CACHE_HOME=os.path.join(runtime, 'cache'))
    try:
        code = subprocess.call(['dbus-run-session', '--', sys.executable] + sys.argv, env=env)
    finally:
        if made:
            shutil.rmtree(made, ignore_errors=True)
    sys.exit(code)


if __name__ == '__main__':
    own_session()
    try:
        main()
    except Failure as failure:
        print('FAIL: %s' % failure, file=sys.stderr)
        sys.exit(1)
