"""Floor of the download benchmark: a bare requests loop over 8 KiB blocks
that redraws a progress bar per block and writes the file."""

import sys

import requests
import urllib3

url, token, out_name = sys.argv[1:4]
urllib3.disable_warnings(urllib3.exceptions.InsecureRequestWarning)
response = requests.get(url, headers={"x-auth-token": token}, verify=False, stream=True)
response.raise_for_status()
total = int(response.headers["Content-Length"])
done = 0
with open(out_name, "wb") as stream:
    for block in response.iter_content(8192):
        done += len(block)
        percent = done * 100 // total
        sys.stdout.write("\r[%s>%s] %d%% " % ("=" * percent, " " * (99 - percent), percent))
        sys.stdout.flush()
        stream.write(block)
sys.stdout.write("\n%s saved [%d/%d]\n" % (out_name, done, total))
