#!/usr/bin/python3
"""The main window on a real X server (Xvfb), with the OpenGL (Mesa) or the
software scene graph, in a given language:

- the top-level window "Lumacast" maps, 410 pixels wide;
- typing an address nothing answers at into the address field, then Return,
  reaches the engine, and the warning that the receiver cannot be reached
  appears, its title in the language of the run ("Warning", "Warnung", "警告");
- screenshots of both moments are kept for the record.

The real program runs in a network namespace of its own (only loopback), so
that its receiver discovery never reaches the machine's networks.

With --preview the program is the preview with its stand-in controller (which
answers an unknown address like a receiver that is not there); without it,
the real program. Xvfb and the program are started here and stopped by their
process ids."""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WARNING_TITLES = {"en_US": "Warning", "de_DE": "Warnung", "ja_JP": "警告"}
ADDRESS = "127.0.0.9"


def run(args, env, timeout=20):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout).stdout


def start_xvfb(scratch):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(scratch, "xvfb.log"), "w"))
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        xvfb.kill()
        raise RuntimeError("Xvfb did not report a display")
    return xvfb, ":" + display


def windows(env):
    """(id, name, width) of every window under the root."""
    found = []
    for line in run(["xwininfo", "-root", "-tree"], env).splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)).*?\s(\d+)x(\d+)\+', line)
        if match:
            found.append((match.group(1), match.group(2) or "", int(match.group(3))))
    return found


def utf8_name(window_id, env):
    text = run(["xprop", "-id", window_id, "_NET_WM_NAME"], env)
    match = re.search(r'= "(.*)"', text)
    return match.group(1) if match else ""


def wait_for(what, predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(0.5)
    raise AssertionError(f"timed out waiting for {what}")


def screenshot(env, name):
    folder = os.environ.get("UI_SCREENSHOT_DIR")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    run(["import", "-window", "root", os.path.join(folder, name + ".png")], env, timeout=60)


def own_network(argv):
    """argv run in a network namespace of its own with loopback up, or None
    where no namespace can be made (neither root nor user namespaces)."""
    if not shutil.which("unshare") or not shutil.which("ip"):
        return None
    options = ["--net"] if os.geteuid() == 0 else ["--net", "--map-root-user"]
    wrapped = ["unshare", *options, "sh", "-c", 'ip link set lo up && exec "$0" "$@"']
    try:
        probe = subprocess.run(wrapped + ["true"], capture_output=True, timeout=20)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return wrapped + argv if probe.returncode == 0 else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--preview", action="store_true")
    parser.add_argument("--backend", choices=["opengl", "software"], required=True)
    parser.add_argument("--language", choices=sorted(WARNING_TITLES), required=True)
    options = parser.parse_args()
    for tool in ("Xvfb", "xwininfo", "xprop", "xdotool", "import"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return 0

    scratch = tempfile.mkdtemp(prefix="lumacast-ui-x-")
    xvfb = program = None
    try:
        xvfb, display = start_xvfb(scratch)
        env = dict(os.environ)
        env.update({"DISPLAY": display, "LANG": options.language + ".UTF-8", "LC_ALL": options.language + ".UTF-8",
                    "LANGUAGE": "", "HOME": scratch, "XDG_CONFIG_HOME": os.path.join(scratch, "config"),
                    "XDG_DATA_HOME": os.path.join(scratch, "data"), "XDG_RUNTIME_DIR": scratch,
                    "QT_QPA_PLATFORM": "xcb",
                    # A bus that is not there: without any, the D-Bus library
                    # would start a session bus for the display and leave it.
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(scratch, "no-session-bus")})
        env.pop("QT_QUICK_BACKEND", None)
        if options.backend == "software":
            env["QT_QUICK_BACKEND"] = "software"
        else:
            env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        tools_env = dict(env, LANG="C.UTF-8", LC_ALL="C.UTF-8")

        argv = [options.program]
        if not options.preview:
            argv = own_network(argv)
            if argv is None:
                print("SKIP: no network namespace can be made for the program (needs root or user namespaces)")
                return 0
        log = open(os.path.join(scratch, "program.log"), "w")
        # unshare and sh exec the program: the process id stays the program's.
        program = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT)

        def main_window():
            if program.poll() is not None:
                raise AssertionError(f"the program ended with {program.returncode}")
            for window_id, name, width in windows(tools_env):
                if name == "Lumacast" and width == 410:
                    return window_id
            return None

        window_id = wait_for("the main window", main_window, 120)
        info = run(["xwininfo", "-id", window_id], tools_env)
        assert "Width: 410" in info, info
        assert utf8_name(window_id, tools_env) == "Lumacast"
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        height = int(re.search(r"Height:\s+(\d+)", info).group(1))
        time.sleep(3)  # let the first frames be drawn
        tag = f"{'preview' if options.preview else 'program'}-{options.backend}-{options.language}"
        screenshot(tools_env, tag + "-main")

        # The hint of the address field sits in the bottom 50 pixels of the
        # device panel, above the 10-pixel shadow margin.
        run(["xdotool", "mousemove", str(x + 120), str(y + height - 10 - 25), "click", "1"], tools_env)
        time.sleep(1)
        run(["xdotool", "type", "--delay", "60", ADDRESS], tools_env)
        run(["xdotool", "key", "Return"], tools_env)

        expected = WARNING_TITLES[options.language]

        def warning_window():
            if program.poll() is not None:
                raise AssertionError(f"the program ended with {program.returncode}")
            for window_id_, name, width in windows(tools_env):
                if width == 540 and utf8_name(window_id_, tools_env) == expected:
                    return window_id_
            return None

        wait_for(f'the warning window "{expected}"', warning_window, 90)
        time.sleep(6)  # a new window's first frame takes a while under the sanitizers
        screenshot(tools_env, tag + "-warning")
        print(f"main window and warning \"{expected}\" shown ({options.backend}, {options.language})")
        return 0
    except AssertionError as error:
        print(f"FAIL: {error}")
        log_path = os.path.join(scratch, "program.log")
        if os.path.exists(log_path):
            print(open(log_path, errors="replace").read()[-4000:])
        return 1
    finally:
        for process in (program, xvfb):
            if process is not None and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
