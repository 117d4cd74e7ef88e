"""The one error type whose text reaches the user unchanged."""


class CorvaneException(Exception):
    """A failure meant for the user; the bridge prints its text as it stands."""

    def __init__(self, value):
        self.value = str(value)
        super().__init__(self.value)

    def __str__(self):
        return self.value
