"""The check every end-to-end run of these suites ends with: what the program
printed holds neither the access token nor a password the user gave."""


def access_token(standin):
    """The secret part of the IAM token the stand-in accepts (without its type word)."""
    return standin.info["iam_token"].split(" ", 1)[1]


def assert_no_secret(result, standin, *passwords):
    """Fails when stdout or stderr of `result` quotes the access token or one of `passwords`."""
    for secret in (access_token(standin),) + passwords:
        for name, text in (("stdout", result.out or ""), ("stderr", result.err)):
            assert secret not in text, "%s shows the secret %r: %r" % (name, secret, result)
