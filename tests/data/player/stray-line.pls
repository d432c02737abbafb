Title=Станция
[playlist]
NumberOfEntries=2
File1=http://main.example.net:8000/live
File2=http://backup.example.net:8000/live
