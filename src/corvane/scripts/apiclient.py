"""The REST client through which every command reaches a cluster-management endpoint."""

import json
import logging
import os
import sys

import requests
import urllib3

from exception import CorvaneException
import download
import http_trace
import http_transport
from http_trace import escape_controls
from session_rules import (DEFAULT_DEADLINE, DEFAULT_TIMEOUT, AnswerTooLarge, DeadlineExceeded,
                           answer_text, deadline, new_session, parse_json, read_answer,
                           transport_cause)

LOG = logging.getLogger(__name__)
LOG.addHandler(logging.NullHandler())

AUTH_FAILED = "Can not authenticate user, please re-login using 'nb login'"
PASSWORD_MASK = "********"


def mask_passwords(value):
    """A copy of a decoded payload with every "password" member masked."""
    if isinstance(value, dict):
        return {k: PASSWORD_MASK if k == "password" else mask_passwords(v)
                for k, v in value.items()}
    if isinstance(value, list):
        return [mask_passwords(v) for v in value]
    return value


def _shown_payload(data):
    if data is None:
        return "None"
    try:
        return json.dumps(mask_passwords(json.loads(data)))
    except ValueError:
        return data


class _IncompleteAnswer(requests.exceptions.RequestException):
    """An answer whose body ended before its announced length."""


def _missing_bytes(response):
    """How many announced bytes of the body never arrived."""
    return getattr(response.raw, "length_remaining", None) or 0


class APIClient:
    """Sends the requests of the cluster operations and decodes their answers."""

    def __init__(self, host, port, userid, verify, iam_token, environ=None, stdout=None,
                 timeout=DEFAULT_TIMEOUT, request_deadline=DEFAULT_DEADLINE):
        """`verify`: the path of the CA bundle that checks the endpoint, or False for none."""
        environ = os.environ if environ is None else environ
        self._timeout = timeout
        self._deadline = request_deadline
        self._host = host
        self._port = port
        self._userid = userid
        self._verify = verify
        if environ.get("SSL_VERIFY", "true").lower() == "false":
            self._verify = False
        self._stdout = stdout
        self._headers = {}
        self._set_token(iam_token)
        try:
            self._session = new_session(self._verify)
        except http_transport.UnreadableTrustStore as e:
            raise CorvaneException("Cannot check the certificate of %s:%s: %s"
                                   % (host, port, escape_controls(str(e)))) from None

    def _set_token(self, iam_token):
        self._headers["content-type"] = "application/json"
        self._headers["x-auth-token"] = iam_token

    def out(self):
        """Where the client shows what it sends and why a request failed."""
        return self._stdout if self._stdout is not None else sys.stdout

    def _url(self, api):
        return "https://%s:%s%s" % (self._host, self._port, api.replace("{userid}", self._userid))

    def get(self, api):
        url = self._url(api)
        self.out().write("GET: %s\n\n" % url)
        return self._auth_request("GET", url, None)

    def post(self, api, data=None):
        url = self._url(api)
        self.out().write("POST: %s\ndata: %s\n\n" % (url, _shown_payload(data)))
        return self._auth_request("POST", url, data)

    def delete(self, api):
        url = self._url(api)
        self.out().write("DELETE: %s\n\n" % url)
        return self._auth_request("DELETE", url, None)

    def _auth_request(self, method, url, data):
        triple = self._request(method, url, self._headers, data)
        if triple[0].status_code == 401:
            raise CorvaneException(AUTH_FAILED)
        return triple

    def _request(self, method, url, headers, data):
        answered = False
        try:
            with deadline(self._deadline):
                response = self._session.request(method, url, headers=headers, data=data,
                                                 verify=self._verify, timeout=self._timeout,
                                                 stream=True)
                read_answer(response)
            http_trace.exchange(response)
            answered = True
            missing = _missing_bytes(response)
            if missing:
                # The library accepts a body cut short; a truncated answer must not pass.
                raise _IncompleteAnswer(
                    "Incomplete answer: %d of %d announced bytes are missing"
                    % (missing, missing + response.raw.tell()))
            return self.answer(response)
        except Exception as e:
            http_trace.failed(method, url, headers, data, transport_cause(e), answered)
            self.transport_failure(e)

    def transport_failure(self, error):
        """Reports a request that got no usable answer, and ends the process."""
        out = self.out()
        where = "%s:%s" % (self._host, self._port)
        # The library may wrap a deadline that struck mid-read in an error of its own.
        error = next((e for e in http_transport.causes(error) if isinstance(e, DeadlineExceeded)), error)
        if isinstance(error, requests.exceptions.Timeout):
            out.write("Connection Timeout ... %s: %s\n" % (where, transport_cause(error)))
        elif isinstance(error, (requests.exceptions.ConnectionError,
                                # A streamed body raises urllib3's errors unwrapped.
                                urllib3.exceptions.ReadTimeoutError,
                                urllib3.exceptions.ProtocolError)):
            out.write("Connection Error: %s: %s\n" % (where, transport_cause(error)))
        elif isinstance(error, (AnswerTooLarge, _IncompleteAnswer)):
            out.write("Request exception: %s\n" % error)
        elif isinstance(error, (requests.exceptions.RequestException,
                                urllib3.exceptions.HTTPError)):
            # The library's words may quote the URL.
            out.write("Request exception: %s: %s\n"
                      % (where, http_trace.hide(transport_cause(error))))
        else:
            out.write("%s\n" % escape_controls(http_trace.hide(str(error))))
        out.flush()
        sys.exit(1)

    def _try_decode_content(self, response):
        body = answer_text(response)
        try:
            return parse_json(body), body
        except ValueError:
            return None, body

    def answer(self, response):
        """(response, decoded JSON or None, text); an error answer's JSON is the text, laid out."""
        parsed, body = self._try_decode_content(response)
        if 400 <= response.status_code < 600:
            message = body
            if parsed:
                message = json.dumps(parsed, indent=4, sort_keys=True, separators=(", ", ": "))
            LOG.error(message)
            return response, parsed, message
        return response, parsed, body

    def get_file(self, api, file_name=None):
        """Downloads the file at `api` into the working directory (download.get_file)."""
        url = self._url(api)
        # The file is saved as the bytes that came over the wire, so they
        # must be the file itself and not an encoding of it.
        headers = dict(self._headers)
        headers["Accept-Encoding"] = "identity"
        return download.get_file(self, url, headers, file_name)

    def open_stream(self, url, headers):
        """The answer to a GET of `url`, a redirect not followed: the body of a
        200 not read yet, any other's read whole. Until the file itself
        arrives, the request's deadline holds, an error answer's body included."""
        with deadline(self._deadline):
            response = self._session.get(url, headers=headers, verify=self._verify, stream=True,
                                         timeout=self._timeout, allow_redirects=False)
            if response.status_code != 200:
                read_answer(response)
        return response
