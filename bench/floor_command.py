"""Floor of the command benchmark: what a plain Python script needs for the
same work as `user-list`: the same imports and the same two HTTPS requests,
the first verified against the resource controller's CA, the second not."""

import argparse
import json
import logging
import re
import sys

import requests
import urllib3

LOG = logging.getLogger(__name__)

parser = argparse.ArgumentParser()
for name in ("controller", "cluster", "token_type", "token", "group", "account", "ca_file",
             "resource_name"):
    parser.add_argument(name)
args = parser.parse_args()

answer = requests.get("https://%s/v1/resource_instances" % args.controller,
                      params={"resource_group_id": args.group},
                      headers={"Authorization": "%s %s" % (args.token_type, args.token)},
                      verify=args.ca_file)
answer.raise_for_status()
guid = next(r["guid"] for r in answer.json()["resources"] if r["name"] == args.resource_name)
if not re.fullmatch(r"[\w.-]+", guid):
    sys.exit("unexpected cluster id %r" % guid)

urllib3.disable_warnings(urllib3.exceptions.InsecureRequestWarning)
url = "https://%s/api/v1/%s/clusters/%s/users" % (args.cluster, args.account, guid)
print("GET: %s\n" % url)
answer = requests.get(url, headers={"content-type": "application/json",
                                    "x-auth-token": args.token}, verify=False)
print(answer.status_code)
print(json.dumps(answer.json(), indent=4, sort_keys=True, separators=(", ", ": ")))
LOG.debug("done")
