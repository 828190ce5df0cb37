"""The services: String as str both ways (surrogate pairs, lone surrogates,
NIL as None), identifiers, Base64, time texts, the registry and the
scanner's settings as a dict."""
import os
import time

import pytest

import orxbase

# A character outside the BMP (a surrogate pair in UTF-16), a lone
# surrogate, a NUL inside, accents.
TEXTS = ["", "plain", "Grüße", "\U0001F600 smile", "lone \ud800 surrogate", "a\x00b"]


@pytest.fixture
def place():
    """A key of its own below the test registry that CTest's
    ORX_REGISTRY_ROOT points at."""
    assert os.environ.get("ORX_REGISTRY_ROOT"), "the tests must not touch the real registry"
    prefix = "Software\\orxbase-test\\" + orxbase.Uuid.generate().str()
    root = orxbase.RegKeys("", orxbase.HKEY_CURRENT_USER)
    assert root.create_key(prefix)
    yield orxbase.RegKeys(prefix, orxbase.HKEY_CURRENT_USER)


@pytest.mark.parametrize("text", TEXTS)
def test_strings_cross_both_ways_unchanged(place, text):
    assert place.set_key("Text", text)
    assert place.query_key("Text") == text.split("\x00")[0]  # a registry text ends at its first NUL
    hw = orxbase.ScannerHW()
    hw.set_settings({"description": text})
    assert hw.get_settings()["description"] == text


def test_nil_crosses_as_none_and_empty_as_empty():
    hw = orxbase.ScannerHW()
    assert hw.get_settings()["serial_number"] == ""
    hw.set_settings({"serial_number": None})
    assert hw.get_settings()["serial_number"] is None


def test_registry_texts_and_numbers(place):
    assert place.query_key("Missing") is None and place.query_number("Missing") is None
    assert place.set_number("Count", 42) and place.query_number("Count") == 42
    assert place.set_number("Big", 2**32 - 1) and place.query_number("Big") == 2**32 - 1
    assert place.set_key("Name", "x") and place.query_number("Name") is None
    for bad in (-1, 2**32):
        with pytest.raises(ValueError, match="number"):
            place.set_number("Count", bad)
    with pytest.raises(ValueError, match="root"):
        orxbase.RegKeys("x", 12)
    assert not orxbase.RegKeys("", orxbase.HKEY_CURRENT_USER).delete_key("")


def test_uuid_round_trips():
    u = orxbase.Uuid.generate()
    assert not u.empty() and len(u.str()) == 36 and str(u) == u.str()
    v = orxbase.Uuid()
    assert v.empty() and v.from_string(u.str().upper()) and v == u
    assert not v.from_string("not an identifier") and v == u  # the value is kept
    assert orxbase.Uuid(u.str()) == u and orxbase.Uuid("nonsense").empty()
    w = orxbase.Uuid()
    w.from_short_string(u.to_short_string())
    assert w == u and len({u, w, orxbase.Uuid.generate()}) == 2
    assert orxbase.Uuid("00112233-4455-6677-8899-aabbccddeeff").to_short_string() == "MyIRAFVEd2aImaq7zN3u_w=="


@pytest.mark.parametrize("data", [b"", b"a", b"ab", b"abc", bytes(range(256)), b"\xfb\xff"])
def test_base64_round_trips(data):
    text = orxbase.Base64Converter.encode_to_base64(data)
    assert len(text) % 4 == 0 and "+" not in text and "/" not in text
    assert orxbase.Base64Converter.decode_from_base64(text) == data
    assert orxbase.Base64Converter.decode_from_base64(text.encode()) == data
    assert orxbase.Base64Converter.encode_to_base64(bytearray(data)) == text


def test_base64_failures_are_results():
    for bad in ("abc", "ab=c", "a+b/", "ä==="):
        assert orxbase.Base64Converter.decode_from_base64(bad) is None
    assert orxbase.Base64Converter.encode_to_base64(b"\xfb\xff") == "-_8="
    with pytest.raises(TypeError):
        orxbase.Base64Converter.decode_from_base64(5)


def test_time_now_and_texts():
    now = orxbase.Time.now()
    assert abs(now.seconds - time.time()) < 5
    t = orxbase.Time()
    assert t.seconds == 0
    t.set_time(2010, 3, 5, 13, 5, 9, 7)
    assert (t.get_year(), t.get_month(), t.get_day(), t.get_hour(), t.get_min(), t.get_sec()) == (2010, 3, 5, 13, 5, 9)
    assert t.get_time_str2() == "05.03.2010 at 13:05:09"
    assert t.get_time_str3() == "Friday, March 05, 2010 at 13:05:09"
    assert t.get_time_str5() == "05.03.2010" and t.get_time_str6() == "100305"
    assert orxbase.Time.compare(t, now) == -1
    with pytest.raises(ValueError, match="month"):
        t.set_time(2010, 13, 1)


def test_scanner_settings_round_trip_through_the_setters():
    hw = orxbase.ScannerHW()
    settings = hw.get_settings()
    assert settings["scanner_name"] == "OrxScanner" and settings["encoder_index_of_first_row"] == [19999, 20000]
    changed = dict(settings, scanner_name="Scanner \U0001F600", max_range=250.5, hardware_id=2**64 - 1,
                   option_words=[1, 2, 3, 4, 5, 6, 2**63], sensor_registers=[1, 2, 65535], trigger_offset=0.25,
                   sensor_generic_byte1=255)
    other = orxbase.ScannerHW()
    other.set_settings(changed)
    assert other.get_settings() == changed
    # The setters' rules apply.
    other.set_settings({"resolution_ability_type": 5, "color_scan": 9, "hardware_filter_threshold": 300})
    got = other.get_settings()
    assert (got["resolution_ability_type"], got["color_scan"], got["hardware_filter_threshold"]) == (0, 1, 128)
    other.set_trigger_subsample(10)
    assert other.get_row_to_theta_converter().get_subsampling() == 10
    assert orxbase.ScannerHW.is_valid_trigger_subsample(8) and not orxbase.ScannerHW.is_valid_trigger_subsample(3)


@pytest.mark.parametrize("settings, error, text", [
    ({"no_such_setting": 1}, ValueError, "no_such_setting"),
    ({"max_range": "far"}, TypeError, "max_range"),
    ({"scanner_name": "changed", "sensor_generic_word2": -1}, ValueError, "sensor_generic_word2"),
    ({"sensor_generic_byte1": 256}, ValueError, "255"),
    ({"option_words": [1, 2]}, TypeError, "7 integers"),
    ({"scanner_name": 5}, TypeError, "scanner_name"),
    ([("max_range", 1.0)], TypeError, "dict"),
])
def test_bad_settings_raise_and_change_nothing(settings, error, text):
    hw = orxbase.ScannerHW()
    before = hw.get_settings()
    with pytest.raises(error, match=text):
        hw.set_settings(settings)
    assert hw.get_settings() == before


def test_version():
    assert orxbase.__version__ == "4.8.0.23502"
