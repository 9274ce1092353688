"""The errors and warnings of hanzen."""


class ConversionError(Exception):
    """A file conversion failed; the destination keeps what it had.

    Attributes:
        code: the library's error code (2 no such file, 3 bad name,
            5 access denied, 101 disk full, ...; -1 for a failure that is no
            file operation's, 0 for a refusal).
        message: what failed, in words (the library's message).
        path: the path it concerns, as it was given.
        str(error) is the whole report as ``hanzen convert`` prints it.

    Example:
        >>> try:
        ...     hanzen.convert_file('missing.csv', 'out.csv')
        ... except hanzen.ConversionError as e:
        ...     print(e.code, e.path)
        2 missing.csv
    """

    def __init__(self, code, message, path, text=None):
        super().__init__(code, message, path, text)
        self.code = code
        self.message = message
        self.path = path
        self.text = text

    def __str__(self):
        return self.text or f"{self.message} (code {self.code}): {self.path!r}"


class SameFileError(ConversionError):
    """same_file_check=True found the source and destination to be the same
    file; nothing was converted (code 0)."""


class ConversionWarning(UserWarning):
    """A notice of the conversion that changes nothing: a settings file that
    is not there, say. The tool prints the same notices."""
