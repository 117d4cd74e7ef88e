"""The REST client through which every command reaches a cluster-management endpoint."""

import json
import logging
import os
import ssl
import sys

import requests
import urllib3

LOG = logging.getLogger(__name__)
LOG.addHandler(logging.NullHandler())

AUTH_FAILED = "Can not authenticate user, please re-login using 'nb login'"
PASSWORD_MASK = "********"
BLOCK_SIZE = 8192
# Seconds a server may stay silent, while connecting or while answering, before
# the request is given up; without a limit a stalled server stalls the command.
DEFAULT_TIMEOUT = 60


def _unverified_context():
    # Without a context of its own urllib3 loads the whole system CA store even
    # when nothing is verified.
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


class _UnverifiedAdapter(requests.adapters.HTTPAdapter):
    """Transport for an endpoint whose certificate is deliberately not checked."""

    def init_poolmanager(self, *args, **kwargs):
        kwargs["ssl_context"] = _unverified_context()
        return super().init_poolmanager(*args, **kwargs)


def mask_passwords(value):
    """A copy of a decoded payload with every "password" member masked."""
    if isinstance(value, dict):
        return {k: PASSWORD_MASK if k == "password" else mask_passwords(v)
                for k, v in value.items()}
    if isinstance(value, list):
        return [mask_passwords(v) for v in value]
    return value


def answer_text(response):
    """The body of `response` as text; a body that names no charset is read as UTF-8."""
    # Left to itself the library guesses the charset from the whole body, which
    # takes seconds per MiB; JSON is UTF-8, and so is nearly every error page.
    if response.encoding is None:
        response.encoding = "utf-8"
    return response.text


def parse_json(text):
    """`text` decoded as JSON; raises ValueError when it is not JSON or nested too deep."""
    try:
        return json.loads(text)
    except RecursionError:
        raise ValueError("JSON nested too deep") from None


def _shown_payload(data):
    if data is None:
        return "None"
    try:
        return json.dumps(mask_passwords(json.loads(data)))
    except ValueError:
        return data


class _Bar(object):
    """The download progress bar; one redraw per block."""

    def __init__(self, out):
        self._out = out
        self._lines = {}
        self.drawn = False

    def draw(self, percent):
        line = self._lines.get(percent)
        if line is None:
            line = "\r[%s>%s] %d%% " % ("=" * percent, " " * (99 - percent), percent)
            self._lines[percent] = line
        self._out.write(line)
        self._out.flush()
        self.drawn = True


class APIClient(object):
    """Sends the requests of the cluster operations and decodes their answers."""

    def __init__(self, ip, port, userid, pem_file, iam_token, environ=None, stdout=None,
                 timeout=DEFAULT_TIMEOUT):
        environ = os.environ if environ is None else environ
        self._timeout = timeout
        self._ip = ip
        self._port = port
        self._userid = userid
        self._ssl_verify = pem_file
        if environ.get("SSL_VERIFY", "true").lower() == "false":
            self._ssl_verify = False
        self._stdout = stdout
        self._headers = {}
        self._set_token(iam_token)
        self._session = requests.Session()
        if self._ssl_verify is False:
            self._session.mount("https://", _UnverifiedAdapter())
            # The user switched verification off on purpose; a warning on every
            # request would only bury the answer.
            urllib3.disable_warnings(urllib3.exceptions.InsecureRequestWarning)

    def _set_token(self, iam_token):
        self._headers["content-type"] = "application/json"
        self._headers["x-auth-token"] = iam_token

    def _out(self):
        return self._stdout if self._stdout is not None else sys.stdout

    def _url(self, api):
        return "https://%s:%s%s" % (self._ip, self._port, api.replace("{userid}", self._userid))

    def get(self, api):
        url = self._url(api)
        self._out().write("GET: %s\n\n" % url)
        return self._auth_request("GET", url, None)

    def post(self, api, data=None):
        url = self._url(api)
        self._out().write("POST: %s\ndata: %s\n\n" % (url, _shown_payload(data)))
        return self._auth_request("POST", url, data)

    def delete(self, api):
        url = self._url(api)
        self._out().write("DELETE: %s\n\n" % url)
        return self._auth_request("DELETE", url, None)

    def _auth_request(self, method, url, data):
        triple = self._request(method, url, self._headers, data)
        if triple[0].status_code == 401:
            raise Exception(AUTH_FAILED)
        return triple

    def _request(self, method, url, headers, data):
        try:
            response = self._session.request(method, url, headers=headers, data=data,
                                             verify=self._ssl_verify, timeout=self._timeout)
            missing = _missing_bytes(response)
            if missing:
                # The library accepts a body cut short; a truncated answer must not pass.
                raise requests.exceptions.RequestException(
                    "Incomplete answer: %d of %d announced bytes are missing"
                    % (missing, missing + response.raw.tell()))
            return self._get_data(response)
        except Exception as e:
            self._transport_failure(e)

    def _transport_failure(self, error, bar=None):
        out = self._out()
        if bar is not None and bar.drawn:
            out.write("\n")
        if isinstance(error, requests.exceptions.Timeout):
            out.write("Connection Timeout ...\n")
        elif isinstance(error, requests.exceptions.ConnectionError):
            out.write("Connection Error: %s\n" % error)
        elif isinstance(error, requests.exceptions.RequestException):
            out.write("Request exception: %s\n" % error)
        else:
            out.write("%s\n" % error)
        out.flush()
        sys.exit(1)

    def _try_decode_content(self, response):
        body = answer_text(response)
        try:
            return parse_json(body), body
        except ValueError:
            return None, body

    def _get_data(self, response):
        parsed, body = self._try_decode_content(response)
        if 400 <= response.status_code < 600:
            message = body
            if parsed:
                message = json.dumps(parsed, indent=4, sort_keys=True, separators=(", ", ": "))
            LOG.error(message)
            return response, parsed, message
        return response, parsed, body

    def get_file(self, api, file_name=None):
        """Downloads into the working directory; ends the process when the file is saved.

        `file_name` is the name as the user gave it; the local name is its part
        after the last "/" so that a name can never leave the working directory.
        """
        url = self._url(api)
        if file_name is None:
            file_name = url.rsplit("/", 1)[-1]
        local_name = _free_name(file_name.rsplit("/", 1)[-1])
        out = self._out()
        bar = _Bar(out)
        temp_name = None
        try:
            response = self._session.get(url, headers=self._headers, verify=self._ssl_verify,
                                         stream=True, timeout=self._timeout)
            if response.status_code != 200:
                return self._get_data(response)
            length = response.headers.get("Content-Length")
            if length is None:
                raise KeyError("Content-Length")
            total = int(length)
            out.write("Downloading: %s Bytes: %s\n" % (file_name, total))
            downloaded = 0
            temp_name, stream = _open_temp(local_name)
            with stream:
                for block in response.iter_content(BLOCK_SIZE):
                    if not block:
                        break
                    downloaded += len(block)
                    bar.draw(downloaded * 100 // total if total else 100)
                    stream.write(block)
            if _missing_bytes(response):
                out.write("\nDownload incomplete: received %d of %d bytes, %s was not saved\n"
                          % (response.raw.tell(), total, local_name))
                out.flush()
                sys.exit(1)
            local_name = _publish(temp_name, local_name)
            temp_name = None
        except Exception as e:
            self._transport_failure(e, bar)
        finally:
            if temp_name is not None:
                _remove_quietly(temp_name)
        out.write("\n%s saved [%d/%d]\n" % (local_name, downloaded, total))
        out.flush()
        sys.exit(0)


def _missing_bytes(response):
    """How many announced bytes of the body never arrived."""
    return getattr(response.raw, "length_remaining", None) or 0


def _free_name(name):
    """`name`, or `name` with the first suffix .1, .2, ... that names nothing yet."""
    candidate = name
    number = 0
    while os.path.lexists(candidate):
        number += 1
        candidate = "%s.%d" % (name, number)
    return candidate


def _open_temp(local_name):
    """A new hidden file beside `local_name`, opened for writing."""
    while True:
        temp_name = ".%s.%s.part" % (local_name, os.urandom(4).hex())
        try:
            # Default buffering: each block goes to the file while it is still in
            # the cache; a large buffer costs more in copying than it saves in calls.
            return temp_name, open(temp_name, "xb")
        except FileExistsError:
            continue


def _publish(temp_name, local_name):
    """Gives the finished file its name without replacing anything; returns that name."""
    while True:
        try:
            os.link(temp_name, local_name)
        except FileExistsError:
            # Something took the name while the body arrived.
            local_name = _free_name(local_name)
            continue
        except OSError:
            os.rename(temp_name, local_name)
            return local_name
        os.unlink(temp_name)
        return local_name


def _remove_quietly(path):
    try:
        os.unlink(path)
    except OSError:
        pass
